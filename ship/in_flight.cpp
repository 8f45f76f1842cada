// The in-flight window and the acknowledged positions.

#include "ship/in_flight.h"

// Keeps one queue of sent records and file marks, and moves the acknowledged positions only from
// its front. Sent, Restarted and Vanished append, Acknowledged flags an entry, and Settle pops the
// flagged run at the front into acknowledged_. sent_generation_ runs ahead of those positions,
// since it counts restarts still waiting in the queue. Forget drops the queue and sets it back to
// the acknowledged generations.
InFlight::InFlight(const std::vector<ShippedPosition>& acknowledged) {
  for (const ShippedPosition& p : acknowledged) {
    acknowledged_[p.file] = p;
    sent_generation_[p.file] = p.generation;
  }
}

void InFlight::Sent(int mid, const std::string& file, const FileIdentity& identity, int64_t end) {
  entries_.push_back({Entry::Kind::Record, mid, file, identity, end, false});
  ++records_;
}

void InFlight::Restarted(const std::string& file, const FileIdentity& identity) {
  ++sent_generation_[file];
  // A mark needs no answer from the broker, so it is queued as already acknowledged. Settle
  // applies it at once if nothing older is waiting.
  entries_.push_back({Entry::Kind::Restart, 0, file, identity, 0, true});
  Settle();
}

void InFlight::Vanished(const std::string& file) {
  entries_.push_back({Entry::Kind::Gone, 0, file, {}, 0, true});
  Settle();
}

void InFlight::Acknowledged(int mid) {
  for (Entry& entry : entries_) {
    // Skipping flagged entries matters when an id is used again while its earlier record still
    // waits behind an older one.
    if (entry.kind == Entry::Kind::Record && entry.mid == mid && !entry.acknowledged) {
      entry.acknowledged = true;
      break;
    }
  }
  Settle();
}

void InFlight::Forget() {
  entries_.clear();
  records_ = 0;
  sent_generation_.clear();
  for (const auto& entry : acknowledged_) sent_generation_[entry.first] = entry.second.generation;
}

int64_t InFlight::Generation(const std::string& file) const {
  auto found = sent_generation_.find(file);
  return found == sent_generation_.end() ? 0 : found->second;
}

std::vector<ShippedPosition> InFlight::Acknowledged() const {
  std::vector<ShippedPosition> positions;
  for (const auto& entry : acknowledged_) positions.push_back(entry.second);
  return positions;
}

bool InFlight::TakeChanged() {
  bool changed = changed_;
  changed_ = false;
  return changed;
}

// With mid 7 ending at 100 and mid 8 at 200 in one file, an acknowledgement of 8 alone moves
// nothing. When 7 follows, both are popped and the offset goes to 100, then 200.
void InFlight::Settle() {
  while (!entries_.empty() && entries_.front().acknowledged) {
    const Entry& entry = entries_.front();
    ShippedPosition& position = acknowledged_[entry.file];
    position.file = entry.file;
    switch (entry.kind) {
      case Entry::Kind::Record:
        position.offset = entry.end;
        position.identity = entry.identity;
        --records_;
        ++acknowledged_records_;
        break;
      case Entry::Kind::Restart:
        position.offset = 0;
        position.identity = entry.identity;
        ++position.generation;
        break;
      case Entry::Kind::Gone:
        acknowledged_.erase(entry.file);
        break;
    }
    changed_ = true;
    // Popped last, because entry refers to the front element until here.
    entries_.pop_front();
  }
}

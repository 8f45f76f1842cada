// The hand-over between the follower and the pages.

#include "live/live_hub.h"

#include <algorithm>
#include <chrono>

// Hands items from a writing side to waiting pages through a bounded list. Append gives each item
// the next sequence number and drops the oldest ones past recent_items_; a page holds just a
// cursor, the number of the next item it wants, got from CursorAfter and moved on by WaitNext.
// Restart and Resync raise the generation, which makes older cursors invalid. The shared state
// changes under mutex_, and changed_ is signalled once the lock is released.
LiveHub::LiveHub(size_t recent_items, size_t max_clients, ChartSettings settings)
    : recent_items_(recent_items),
      max_clients_(max_clients),
      settings_(std::move(settings)),
      history_(settings_) {}

void LiveHub::Append(std::vector<LiveItem>* items) {
  for (LiveItem& item : *items) {
    last_place_ = item.place;
    recent_.push_back({next_sequence_++, std::move(item)});
  }
  while (recent_.size() > recent_items_) {
    dropped_before_ = recent_.front().sequence + 1;
    recent_.pop_front();
  }
}

// Sequence numbers run on across generations; setting both marks to next_sequence_ says that the
// new generation has no items yet and has lost none.
void LiveHub::NewGeneration() {
  recent_.clear();
  dropped_before_ = generation_first_ = next_sequence_;
  ++generation_;
}

void LiveHub::Restart() {
  {
    MutexLock lock(&mutex_);
    history_ = LiveHistory(settings_);
    NewGeneration();
  }
  changed_.SignalAll();
}

void LiveHub::Resync() {
  {
    MutexLock lock(&mutex_);
    NewGeneration();
  }
  changed_.SignalAll();
}

void LiveHub::Stop() {
  {
    MutexLock lock(&mutex_);
    stopped_ = true;
  }
  changed_.SignalAll();
}

bool LiveHub::Join() {
  MutexLock lock(&mutex_);
  if (clients_ >= max_clients_) return false;
  ++clients_;
  return true;
}

void LiveHub::Leave() {
  MutexLock lock(&mutex_);
  if (clients_ > 0) --clients_;
}

size_t LiveHub::Clients() const {
  MutexLock lock(&mutex_);
  return clients_;
}

EventId LiveHub::LastId() const {
  EventId id;
  id.generation = generation_;
  id.at_start = next_sequence_ == generation_first_;
  if (!id.at_start) id.place = last_place_;
  return id;
}

bool LiveHub::CursorAfter(const EventId& id, Cursor* cursor) const {
  MutexLock lock(&mutex_);
  if (id.generation != generation_) return false;
  cursor->generation = generation_;
  if (id.at_start) {
    // The start can be resumed from only while no item of this generation has been dropped.
    if (dropped_before_ != generation_first_) return false;
    cursor->next = generation_first_;
    return true;
  }
  // Pages resume near the end: search from there.
  for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
    if (it->item.place == id.place) {
      cursor->next = it->sequence + 1;
      return true;
    }
  }
  return false;
}

LiveHub::Next LiveHub::WaitNext(Cursor* cursor, unsigned timeout_ms, std::string* text) {
  MutexLock lock(&mutex_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!stopped_ && cursor->generation == generation_ && next_sequence_ <= cursor->next) {
    if (!changed_.WaitUntil(deadline)) break;
  }
  if (stopped_) return Next::Stopped;
  // Must come before the index below: a cursor under the front item's sequence would wrap the
  // unsigned subtraction to a huge value.
  if (cursor->generation != generation_ || cursor->next < dropped_before_) return Next::Resync;
  if (next_sequence_ <= cursor->next) return Next::Idle;

  // Sequences in the list have no gaps: front 41 and cursor 45 give index 4.
  const size_t first = static_cast<size_t>(cursor->next - recent_.front().sequence);
  const size_t count = std::min(kLiveEventItems, recent_.size() - first);
  std::vector<const LiveItem*> items;
  items.reserve(count);
  for (size_t i = first; i < first + count; ++i) items.push_back(&recent_[i].item);
  EventId id;
  id.generation = generation_;
  id.place = items.back()->place;
  *text = LiveEventText(id, items);
  cursor->next = recent_[first + count - 1].sequence + 1;
  return Next::Event;
}

// row and end go in as they stand, so each must be JSON already, without a newline, which would
// end the data line. Items with both empty add nothing to the text, yet the id that WaitNext
// passes still covers them.
std::string LiveEventText(const EventId& id, const std::vector<const LiveItem*>& items) {
  std::string text = "id: " + EventIdText(id) + "\ndata: {\"rows\":[";
  bool first = true;
  for (const LiveItem* item : items) {
    if (item->row.empty()) continue;
    if (!first) text += ',';
    first = false;
    text += item->row;
  }
  text += "],\"ends\":[";
  first = true;
  for (const LiveItem* item : items) {
    if (item->end.empty()) continue;
    if (!first) text += ',';
    first = false;
    text += item->end;
  }
  text += "]}\n\n";
  return text;
}

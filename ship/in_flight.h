#pragma once
// The records published and not yet acknowledged, in the order they were
// sent, and the positions that follow from the acknowledgements: a file's
// position moves past a record only once the broker acknowledged it and
// every record sent before it. Only this window is in memory, however long
// the broker is away: the log files are the queue.
//
// A file started again from 0 (cut or replaced) or gone is a mark in the
// same order, so an acknowledgement of the file's old records, arriving
// after the mark was sent, can never move the new position back.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "ship/position_file.h"

class InFlight {
 public:
  explicit InFlight(const std::vector<ShippedPosition>& acknowledged);

  // A record sent under message id mid; its end is where the file's
  // position goes once it is acknowledged.
  void Sent(int mid, const std::string& file, const FileIdentity& identity, int64_t end);
  // The file starts again from 0 (its generation goes up), or is gone.
  void Restarted(const std::string& file, const FileIdentity& identity);
  void Vanished(const std::string& file);
  // A PUBACK for mid; an id not in flight is ignored.
  void Acknowledged(int mid);
  // The connection was lost: what was in flight is forgotten, to be read
  // and sent again from the acknowledged positions.
  void Forget();

  size_t Count() const { return records_; }
  // The generation a record of file carries when it is sent now.
  int64_t Generation(const std::string& file) const;
  // The acknowledged positions, and whether they changed since the last
  // TakeChanged.
  std::vector<ShippedPosition> Acknowledged() const;
  bool TakeChanged();
  uint64_t AcknowledgedRecords() const { return acknowledged_records_; }

 private:
  struct Entry {
    enum class Kind { Record, Restart, Gone } kind;
    int mid;
    std::string file;
    FileIdentity identity;
    int64_t end;
    bool acknowledged;
  };
  void Settle();

  std::map<std::string, ShippedPosition> acknowledged_;
  std::map<std::string, int64_t> sent_generation_;
  std::deque<Entry> entries_;
  size_t records_ = 0;
  uint64_t acknowledged_records_ = 0;
  bool changed_ = false;
};

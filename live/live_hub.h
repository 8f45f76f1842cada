#pragma once
// Where the follower's thread hands what it read to the browsers' threads.
// The follower never waits for a browser: it appends to a bounded list of
// the latest items and goes on. Each page keeps only its cursor into that
// list, so what a page still has to receive is bounded by the list; a page
// so slow that its cursor fell off the list's old end is told to resync
// (it loads the page again: the history, then events from there), and
// nothing is lost or drawn twice.
//
// The history (live/live_history.h) and the list change under one lock, so
// a page made from the history and the id it resumes from always agree.
//
// Thread-safe.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console/mutex.h"
#include "console/thread_annotations.h"

#include "live/event_id.h"
#include "live/live_history.h"
#include "live/live_reader.h"

// The latest items kept for pages that reconnect or fall behind.
constexpr size_t kLiveRecentItems = 100000;
// Items in one event at most: a page that catches up gets them in pieces.
constexpr size_t kLiveEventItems = 2000;

class LiveHub {
 public:
  explicit LiveHub(size_t recent_items = kLiveRecentItems, size_t max_clients = 16,
                   ChartSettings settings = ChartSettings());

  // The follower's side. Publish runs read on the history and the new
  // items together under the lock, then wakes the pages.
  template <typename Update>
  void Publish(Update&& update) {
    {
      MutexLock lock(&mutex_);
      std::vector<LiveItem> items;
      update(&history_, &items);
      Append(&items);
    }
    changed_.SignalAll();
  }
  // The logs are read again from the start: the history and list are
  // emptied, a new generation starts, and every page resyncs.
  void Restart();
  // The pages must load again (the x axis changed), the history stays: a
  // new generation starts with an empty list.
  void Resync();
  // Every waiting page is let go; Next says Stopped from now on.
  void Stop();

  // A page made from the history: fn(history table, id of its last item).
  template <typename Use>
  void WithHistory(Use&& use) {
    MutexLock lock(&mutex_);
    use(history_.Table(), LastId());
  }

  // The pages' side. Join is false when max_clients pages are connected
  // already; every true Join is matched by one Leave.
  bool Join();
  void Leave();
  size_t Clients() const;

  struct Cursor {
    uint64_t next = 0;  // sequence number of the next item to send
    int generation = 0;
  };
  // A page's cursor right after the item with this id; false when that is
  // not known (from another generation, never seen, or fallen off the
  // list): the page must resync.
  bool CursorAfter(const EventId& id, Cursor* cursor) const;

  enum class Next {
    Event,   // *text holds an event with the items after the cursor
    Resync,  // the page must load again
    Idle,    // nothing new within the time-out
    Stopped, // the server is ending
  };
  // Waits up to timeout_ms for items after the cursor, and writes them as
  // one Server-Sent Event (at most kLiveEventItems items) with the last
  // item's id, moving the cursor past them.
  Next WaitNext(Cursor* cursor, unsigned timeout_ms, std::string* text);

 private:
  struct Entry {
    uint64_t sequence;
    LiveItem item;
  };

  void Append(std::vector<LiveItem>* items) REQUIRES(mutex_);
  EventId LastId() const REQUIRES(mutex_);
  void NewGeneration() REQUIRES(mutex_);

  const size_t recent_items_;
  const size_t max_clients_;
  const ChartSettings settings_;
  mutable Mutex mutex_;
  CondVar changed_{&mutex_};  // items appended, a new generation, the stop
  LiveHistory history_ GUARDED_BY(mutex_);
  std::deque<Entry> recent_ GUARDED_BY(mutex_);
  uint64_t next_sequence_ GUARDED_BY(mutex_) = 1;     // of the next item appended
  uint64_t dropped_before_ GUARDED_BY(mutex_) = 1;    // items below this sequence are gone
  uint64_t generation_first_ GUARDED_BY(mutex_) = 1;  // sequence of the generation's first item
  int generation_ GUARDED_BY(mutex_) = 0;
  RecordPlace last_place_ GUARDED_BY(mutex_);         // of the last item appended, when any
  bool stopped_ GUARDED_BY(mutex_) = false;
  size_t clients_ GUARDED_BY(mutex_) = 0;
};

// The event text of items (for tests and the hub): "id: ID\ndata: JSON\n\n".
std::string LiveEventText(const EventId& id, const std::vector<const LiveItem*>& items);

// The hand-over between the follower and the pages: resuming by id, falling
// behind, the client limit, and a stop that lets every waiting page go.

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "live/live_hub.h"

namespace {

LiveItem Item(int number, int64_t offset) {
  LiveItem item;
  item.place = {0, number, offset};
  item.row = "[" + std::to_string(offset) + "," + std::to_string(number) + "]";
  return item;
}

void PublishItems(LiveHub* hub, const std::vector<LiveItem>& items) {
  hub->Publish([&](LiveHistory*, std::vector<LiveItem>* out) { *out = items; });
}

EventId IdAt(int generation, int number, int64_t offset) {
  EventId id;
  id.generation = generation;
  id.place = {0, number, offset};
  return id;
}

EventId Start(int generation) {
  EventId id;
  id.generation = generation;
  id.at_start = true;
  return id;
}

// The rows of every event up to Idle, joined.
std::string Drain(LiveHub* hub, LiveHub::Cursor* cursor) {
  std::string all;
  std::string text;
  while (hub->WaitNext(cursor, 0, &text) == LiveHub::Next::Event) {
    const size_t rows = text.find("\"rows\":[") + 8;
    all += text.substr(rows, text.find("],\"ends\"") - rows) + ";";
  }
  return all;
}

}  // namespace

TEST(LiveHubTest, ResumesRightAfterTheLastRecordAPageHad) {
  LiveHub hub;
  PublishItems(&hub, {Item(0, 0), Item(0, 20)});
  PublishItems(&hub, {Item(1, 0)});

  LiveHub::Cursor cursor;
  ASSERT_TRUE(hub.CursorAfter(Start(0), &cursor));
  EXPECT_EQ(Drain(&hub, &cursor), "[0,0],[20,0],[0,1];");

  ASSERT_TRUE(hub.CursorAfter(IdAt(0, 0, 20), &cursor));
  std::string text;
  ASSERT_EQ(hub.WaitNext(&cursor, 0, &text), LiveHub::Next::Event);
  EXPECT_EQ(text, "id: 0.0.1.0\ndata: {\"rows\":[[0,1]],\"ends\":[]}\n\n");
  EXPECT_EQ(hub.WaitNext(&cursor, 0, &text), LiveHub::Next::Idle);

  // What the history and the list hold agree: a page made now resumes
  // after the last item.
  hub.WithHistory([](const ChartTable&, const EventId& after) {
    EXPECT_EQ(EventIdText(after), "0.0.1.0");
  });
}

TEST(LiveHubTest, UnknownOrStaleIdsResync) {
  LiveHub hub(/*recent_items=*/3, 16);
  PublishItems(&hub, {Item(0, 0), Item(0, 10), Item(0, 20), Item(0, 30)});
  LiveHub::Cursor cursor;
  EXPECT_FALSE(hub.CursorAfter(IdAt(0, 0, 15), &cursor));  // never a record there
  EXPECT_FALSE(hub.CursorAfter(IdAt(0, 0, 0), &cursor));   // fell off the list
  EXPECT_FALSE(hub.CursorAfter(Start(0), &cursor));        // the start is gone too
  EXPECT_FALSE(hub.CursorAfter(IdAt(1, 0, 20), &cursor));  // another generation
  EXPECT_TRUE(hub.CursorAfter(IdAt(0, 0, 10), &cursor));

  // The logs read anew: every page, even an idle one, starts again.
  hub.Restart();
  std::string text;
  EXPECT_EQ(hub.WaitNext(&cursor, 0, &text), LiveHub::Next::Resync);
  EXPECT_FALSE(hub.CursorAfter(IdAt(0, 0, 30), &cursor));
  ASSERT_TRUE(hub.CursorAfter(Start(1), &cursor));
  PublishItems(&hub, {Item(0, 0)});
  EXPECT_EQ(Drain(&hub, &cursor), "[0,0];");
}

TEST(LiveHubTest, APageThatFellBehindResyncsAndTheFollowerNeverWaits) {
  LiveHub hub(/*recent_items=*/100, 16);
  LiveHub::Cursor slow;
  ASSERT_TRUE(hub.CursorAfter(Start(0), &slow));
  // The slow page takes nothing while 1000 items pass.
  for (int i = 0; i < 1000; ++i) PublishItems(&hub, {Item(0, i)});
  std::string text;
  EXPECT_EQ(hub.WaitNext(&slow, 0, &text), LiveHub::Next::Resync);
}

TEST(LiveHubTest, LongBacklogsComeInBoundedEvents) {
  LiveHub hub;
  std::vector<LiveItem> items;
  for (size_t i = 0; i < kLiveEventItems + 5; ++i) items.push_back(Item(0, static_cast<int64_t>(i)));
  PublishItems(&hub, items);
  LiveHub::Cursor cursor;
  ASSERT_TRUE(hub.CursorAfter(Start(0), &cursor));
  std::string first;
  std::string second;
  ASSERT_EQ(hub.WaitNext(&cursor, 0, &first), LiveHub::Next::Event);
  ASSERT_EQ(hub.WaitNext(&cursor, 0, &second), LiveHub::Next::Event);
  EXPECT_EQ(first.rfind("id: 0.0.0." + std::to_string(kLiveEventItems - 1) + "\n", 0), 0u) << first.substr(0, 40);
  EXPECT_EQ(second.rfind("id: 0.0.0." + std::to_string(kLiveEventItems + 4) + "\n", 0), 0u) << second.substr(0, 40);
}

TEST(LiveHubTest, ClientLimit) {
  LiveHub hub(10, 2);
  EXPECT_TRUE(hub.Join());
  EXPECT_TRUE(hub.Join());
  EXPECT_FALSE(hub.Join());
  hub.Leave();
  EXPECT_TRUE(hub.Join());
  EXPECT_EQ(hub.Clients(), 2u);
}

TEST(LiveHubTest, NewItemsAndTheStopWakeWaitingPages) {
  LiveHub hub;
  LiveHub::Cursor cursor;
  ASSERT_TRUE(hub.CursorAfter(Start(0), &cursor));
  std::vector<LiveHub::Next> seen;
  std::thread page([&] {
    std::string text;
    // Time-outs far beyond the test's own: only a wake-up ends these waits.
    seen.push_back(hub.WaitNext(&cursor, 600000, &text));
    seen.push_back(hub.WaitNext(&cursor, 600000, &text));
  });
  PublishItems(&hub, {Item(0, 0)});
  hub.Stop();
  page.join();
  ASSERT_EQ(seen.size(), 2u);
  // The item may or may not have been taken before the stop: a stopped
  // hub says so at the latest on the second wait.
  EXPECT_EQ(seen.back(), LiveHub::Next::Stopped);
}

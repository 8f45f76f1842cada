// The position file on the fake disk: written whole or not at all, and a
// torn, missing or stale one never loses a record.

#include <gtest/gtest.h>

#include "follow/follower.h"
#include "ship/in_flight.h"
#include "ship/position_file.h"
#include "tests/fakes/fake_change_watch.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_disk.h"

namespace {

std::vector<ShippedPosition> Two() {
  return {{"logs/run0000.txt", 120, 0, {5, 77}}, {"logs/run 0001.txt", 0, 3, {}}};
}

void ExpectSame(const std::vector<ShippedPosition>& a, const std::vector<ShippedPosition>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].file, b[i].file);
    EXPECT_EQ(a[i].offset, b[i].offset);
    EXPECT_EQ(a[i].generation, b[i].generation);
    EXPECT_EQ(a[i].identity, b[i].identity);
  }
}

TEST(PositionFileTest, WrittenSyncedAndRenamedAndReadBack) {
  FakeDisk disk;
  std::vector<ShippedPosition> read;
  int error = -1;
  EXPECT_EQ(LoadPositions("pos", &read, &error), PositionLoad::Missing);
  ASSERT_EQ(SavePositions("pos", Two()), 0);
  EXPECT_FALSE(disk.Has("pos.tmp"));
  // What is under the name was synced before the rename: a power cut
  // leaves it whole.
  EXPECT_EQ(disk.Synced("pos"), disk.Content("pos"));
  ASSERT_EQ(LoadPositions("pos", &read, &error), PositionLoad::Loaded);
  ExpectSame(read, Two());
}

// Each step of the save failing in turn leaves the old file as it was.
TEST(PositionFileTest, AFailedSaveLeavesTheOldFile) {
  const struct {
    FakeDisk::Op op;
    size_t taken;
  } faults[] = {{FakeDisk::Op::Open, 0}, {FakeDisk::Op::Write, 7}, {FakeDisk::Op::Sync, 0},
                {FakeDisk::Op::Close, 0}, {FakeDisk::Op::Rename, 0}};
  for (const auto& fault : faults) {
    FakeDisk disk;
    ASSERT_EQ(SavePositions("pos", Two()), 0);
    const std::string before = disk.Content("pos");
    disk.FailNth(fault.op, 1, EIO, fault.taken);
    EXPECT_EQ(SavePositions("pos", {{"other.txt", 9, 0, {}}}), EIO);
    EXPECT_EQ(disk.Content("pos"), before) << static_cast<int>(fault.op);
    EXPECT_FALSE(disk.Has("pos.tmp"));
  }
}

TEST(PositionFileTest, ATornOrDamagedFileIsToldFromAWholeOne) {
  FakeDisk disk;
  ASSERT_EQ(SavePositions("pos", Two()), 0);
  const std::string whole = disk.Content("pos");
  std::vector<ShippedPosition> read;
  int error = 0;
  // Every cut short of the whole file, as a file system without ordered
  // writes can leave it after a power cut.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    disk.Put("pos", whole.substr(0, cut));
    EXPECT_EQ(LoadPositions("pos", &read, &error), PositionLoad::Damaged) << cut;
  }
  std::string flipped = whole;
  flipped[whole.find("120")] = '9';  // a changed offset, same length
  disk.Put("pos", flipped);
  EXPECT_EQ(LoadPositions("pos", &read, &error), PositionLoad::Damaged);
  disk.Put("pos", whole);
  disk.FailNth(FakeDisk::Op::Read, 1, EIO);
  EXPECT_EQ(LoadPositions("pos", &read, &error), PositionLoad::Unreadable);
  EXPECT_EQ(error, EIO);
}

// Positions saved before the logs changed under them: each such file is
// read again from 0 and said so; a file that is gone is dropped from the
// positions; the others go on where they were.
TEST(PositionFileTest, StalePositionsStartTheirFilesAgainAndLoseNothing) {
  FakeClock clock;
  clock.Install();
  FakeDisk disk;
  for (const char* name : {"cut.txt", "kept.txt", "moved.txt", "replaced.txt"}) {
    disk.Put(name, "r1\r\nr2\r\n");
  }
  FakeChangeWatch::Record record;
  {
    LogFollower probe(std::make_unique<FakeChangeWatch>(&record));
    for (const char* name : {"cut.txt", "kept.txt", "moved.txt", "replaced.txt"}) {
      probe.AddSource(name, 0);
    }
    std::vector<FollowEvent> ignored;
    probe.Poll(&ignored, 100);
    std::vector<ShippedPosition> saved;
    for (const LogPosition& p : probe.Positions()) saved.push_back({p.file, p.offset, 0, p.identity});
    saved.push_back({"gone.txt", 8, 0, {}});
    ASSERT_EQ(SavePositions("pos", saved), 0);
  }
  disk.Put("cut.txt", "x\r\n");                 // shorter than the position
  disk.Replace("replaced.txt", "n1\r\nn2\r\nn3\r\n");  // another file under the name
  disk.Put("moved.txt", "0123456789\r\n");       // rewritten: no line end before the position
  disk.Append("kept.txt", "r3\r\n");

  std::vector<ShippedPosition> loaded;
  int error = 0;
  ASSERT_EQ(LoadPositions("pos", &loaded, &error), PositionLoad::Loaded);
  LogFollower follower(std::make_unique<FakeChangeWatch>(&record));
  for (const char* name : {"cut.txt", "kept.txt", "moved.txt", "replaced.txt", "gone.txt"}) {
    follower.AddSource(name, 0);
  }
  std::vector<LogPosition> start;
  for (const ShippedPosition& p : loaded) start.push_back({p.file, p.offset, p.identity});
  follower.StartAt(start);
  std::vector<FollowEvent> events;
  follower.Poll(&events, 100);
  std::vector<std::string> shown;
  for (const FollowEvent& e : events) {
    std::string what = e.kind == FollowEvent::Kind::Record      ? e.text
                       : e.kind == FollowEvent::Kind::Restarted ? "restarted " + e.text
                                                                : "vanished";
    shown.push_back(e.file + " " + what);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "cut.txt restarted truncated", "cut.txt x",
                       "kept.txt r3", "moved.txt restarted changed", "moved.txt 0123456789",
                       "replaced.txt restarted replaced", "replaced.txt n1", "replaced.txt n2",
                       "replaced.txt n3", "gone.txt vanished"}));
}

// Positions move only past records acknowledged with every one before;
// a restart mark keeps late acknowledgements of a file's old records from
// moving its new position.
TEST(InFlightTest, PositionsFollowTheAcknowledgementsInOrder) {
  InFlight window({{"a", 10, 0, {1, 1}}});
  window.Sent(1, "a", {1, 1}, 20);
  window.Sent(2, "b", {1, 2}, 5);
  window.Sent(3, "a", {1, 1}, 30);
  EXPECT_EQ(window.Count(), 3u);
  window.Acknowledged(3);  // out of order: waits for 1 and 2
  EXPECT_EQ(window.Acknowledged()[0].offset, 10);
  EXPECT_FALSE(window.TakeChanged());
  window.Acknowledged(1);
  EXPECT_EQ(window.Acknowledged()[0].offset, 20);
  EXPECT_TRUE(window.TakeChanged());
  window.Acknowledged(2);
  ASSERT_EQ(window.Acknowledged().size(), 2u);
  EXPECT_EQ(window.Acknowledged()[0].offset, 30);
  EXPECT_EQ(window.Acknowledged()[1].offset, 5);
  EXPECT_EQ(window.Count(), 0u);
  EXPECT_EQ(window.AcknowledgedRecords(), 3u);

  window.Sent(4, "a", {1, 1}, 40);
  window.Restarted("a", {1, 9});
  EXPECT_EQ(window.Generation("a"), 1);
  window.Sent(5, "a", {1, 9}, 6);
  window.Acknowledged(4);  // the old file's record: then the mark
  EXPECT_EQ(window.Acknowledged()[0].offset, 0);
  EXPECT_EQ(window.Acknowledged()[0].generation, 1);
  EXPECT_EQ(window.Acknowledged()[0].identity, (FileIdentity{1, 9}));
  window.Acknowledged(5);
  EXPECT_EQ(window.Acknowledged()[0].offset, 6);

  window.Sent(6, "b", {1, 2}, 9);
  window.Vanished("b");
  window.Sent(7, "a", {1, 9}, 12);
  window.Forget();  // connection lost: 6 and 7 go again
  EXPECT_EQ(window.Count(), 0u);
  window.Acknowledged(6);
  EXPECT_EQ(window.Acknowledged().size(), 2u);
  EXPECT_EQ(window.Acknowledged()[1].offset, 5);
}

}  // namespace

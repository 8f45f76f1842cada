// The log follower on the fake disk: scripted appends, switches, cuts,
// replacements and cut lines, each step checked by the events it gives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_lookup.h"
#include "follow/follower.h"
#include "tests/fakes/fake_change_watch.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_disk.h"

namespace {

// One event as a line a test can compare: "R name@offset-end text",
// "restarted name why", "vanished name", "failed name@offset error".
std::string Show(const FollowEvent& e) {
  switch (e.kind) {
    case FollowEvent::Kind::Record:
      return "R " + e.file + "@" + std::to_string(e.offset) + "-" + std::to_string(e.end) + " " +
             e.text;
    case FollowEvent::Kind::Restarted:
      return "restarted " + e.file + " " + e.text;
    case FollowEvent::Kind::Vanished:
      return "vanished " + e.file;
    case FollowEvent::Kind::ReadFailed:
      return "failed " + e.file + "@" + std::to_string(e.offset) + " " + std::to_string(e.error);
  }
  return "?";
}

class FollowerTest : public ::testing::Test {
 protected:
  FollowerTest() : follower_(std::make_unique<FakeChangeWatch>(&watch_)) { clock_.Install(); }

  // Everything one poll gives (with a generous limit).
  std::vector<std::string> Poll(size_t limit = 1000) {
    std::vector<FollowEvent> events;
    more_ = follower_.Poll(&events, limit);
    std::vector<std::string> shown;
    for (const FollowEvent& e : events) shown.push_back(Show(e));
    return shown;
  }
  // Every record text of the polls until nothing is new.
  std::vector<std::string> Texts(size_t limit = 1000) {
    std::vector<std::string> texts;
    do {
      std::vector<FollowEvent> events;
      more_ = follower_.Poll(&events, limit);
      for (const FollowEvent& e : events) {
        EXPECT_EQ(e.kind, FollowEvent::Kind::Record) << Show(e);
        texts.push_back(e.text);
      }
    } while (more_);
    return texts;
  }

  using Lines = std::vector<std::string>;
  FakeClock clock_;
  FakeDisk disk_;
  FakeChangeWatch::Record watch_;
  LogFollower follower_;
  bool more_ = false;
};

TEST_F(FollowerTest, WholeRecordsWithOffsetsAndACutLineHeldBackUntilItsEnd) {
  follower_.AddSource("log.txt", 0);
  EXPECT_EQ(Poll(), Lines{});  // not there yet: waited for
  disk_.Put("log.txt", "a\r\nbb\nc\r");
  EXPECT_EQ(Poll(), (Lines{"R log.txt@0-2 a", "R log.txt@3-6 bb", "R log.txt@6-8 c"}));
  // A CR LF split over two writes is one line end; the cut line waits.
  disk_.Append("log.txt", "\nhalf");
  EXPECT_EQ(Poll(), Lines{});
  disk_.Append("log.txt", " done\r\n\r\n");
  EXPECT_EQ(Poll(), Lines{"R log.txt@9-19 half done"});
  EXPECT_EQ(Poll(), Lines{});
  EXPECT_EQ(follower_.Positions().at(0).offset, 22);
  EXPECT_EQ(disk_.OpenHandles(), 0u);
}

// However the writes fall, the records and their offsets are the same as
// when the whole log is read at once.
TEST_F(FollowerTest, ALogWrittenByteByByteGivesTheSameRecords) {
  const std::string log = "10:00\t1.5\r\n\r\n10:01\t2\n\n10:02\t-3\r10:03\r\n";
  FakeDisk whole;
  whole.Put("w.txt", log);
  LogFollower reference(std::make_unique<FakeChangeWatch>(&watch_));
  reference.AddSource("w.txt", 0);
  std::vector<FollowEvent> expected;
  reference.Poll(&expected, 1000);
  ASSERT_EQ(expected.size(), 4u);

  disk_.Put("w.txt", "");
  follower_.AddSource("w.txt", 0);
  std::vector<FollowEvent> got;
  for (char c : log) {
    disk_.Append("w.txt", std::string(1, c));
    follower_.Poll(&got, 1000);
  }
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(Show(got[i]), Show(expected[i]));
}

TEST_F(FollowerTest, FollowsTheHourlySwitchAndANewRunFillingAGap) {
  disk_.Put("run0000.txt", "a\r\n");
  disk_.Put("run0002.txt", "c\r\n");
  follower_.AddSource("run00000.txt", 1);  // further zeros are dropped
  EXPECT_EQ(Poll(), (Lines{"R run0000.txt@0-2 a", "R run0002.txt@0-2 c"}));
  // The running receiver switches to the first free number after its file.
  disk_.Append("run0002.txt", "d\r\n");
  disk_.Put("run0003.txt", "e\r\n");
  EXPECT_EQ(Poll(), (Lines{"R run0002.txt@3-5 d", "R run0003.txt@0-2 e"}));
  // A new run takes the first free number, below the others.
  disk_.Put("run0001.txt", "b\r\n");
  EXPECT_EQ(Poll(), Lines{"R run0001.txt@0-2 b"});
  // A settled file that grows again is read within a second.
  disk_.Append("run0000.txt", "late\r\n");
  disk_.Append("run0003.txt", "f\r\n");
  EXPECT_EQ(Poll(), Lines{"R run0003.txt@3-5 f"});
  clock_.AdvanceMilliseconds(1000);
  EXPECT_EQ(Poll(), Lines{"R run0000.txt@3-8 late"});
}

TEST_F(FollowerTest, CutReplacedChangedAndVanishedFilesAreSaidAndStartedAgain) {
  follower_.AddSource("log.txt", 0);
  disk_.Put("log.txt", "one\r\ntwo\r\n");
  EXPECT_EQ(Poll().size(), 2u);
  struct Step {
    const char* what;
    void (*change)(FakeDisk*);
    Lines expected;
  };
  const Step steps[] = {
      {"cut shorter", [](FakeDisk* d) { d->Put("log.txt", "x\r\n"); },
       {"restarted log.txt truncated", "R log.txt@0-2 x"}},
      {"replaced by a longer file",
       [](FakeDisk* d) { d->Replace("log.txt", "new one\r\nnew two\r\n"); },
       {"restarted log.txt replaced", "R log.txt@0-8 new one", "R log.txt@9-17 new two"}},
      {"rewritten in place, longer",
       [](FakeDisk* d) { d->Put("log.txt", "rewritten over it all\r\n"); },
       {"restarted log.txt changed", "R log.txt@0-22 rewritten over it all"}},
      {"removed", [](FakeDisk* d) { d->Remove("log.txt"); }, {"vanished log.txt"}},
      {"back again", [](FakeDisk* d) { d->Put("log.txt", "again\n"); }, {"R log.txt@0-6 again"}},
  };
  for (const Step& step : steps) {
    step.change(&disk_);
    EXPECT_EQ(Poll(), step.expected) << step.what;
  }
}

TEST_F(FollowerTest, StartsFromSavedPositions) {
  disk_.Put("run0000.txt", "a\r\nb\r\n");
  disk_.Put("run0001.txt", "c\r\nd\r\n");
  disk_.Put("other.txt", "z\r\n");
  FileIdentity first;
  {
    LogFollower probe(std::make_unique<FakeChangeWatch>(&watch_));
    probe.AddSource("run0000.txt", 1);
    std::vector<FollowEvent> ignored;
    probe.Poll(&ignored, 1000);
    first = probe.Positions().at(0).identity;
  }
  ASSERT_TRUE(first.Known());
  follower_.AddSource("run0000.txt", 1);
  follower_.StartAt({{"run0000.txt", 3, first},
                     {"run0001.txt", 6, {}},
                     {"run0005.txt", 9, {}},     // gone meanwhile
                     {"other.txt", 0, {}}});     // no file of this source
  EXPECT_EQ(Poll(), (Lines{"vanished run0005.txt", "R run0000.txt@3-5 b"}));

  // A saved identity that is not the file's any more: another file now.
  LogFollower again(std::make_unique<FakeChangeWatch>(&watch_));
  again.AddSource("run0000.txt", 1);
  FileIdentity stale = first;
  stale.index += 100;
  again.StartAt({{"run0000.txt", 3, stale}, {"run0001.txt", 3, {}}});
  std::vector<FollowEvent> events;
  again.Poll(&events, 1000);
  Lines shown;
  for (const FollowEvent& e : events) shown.push_back(Show(e));
  EXPECT_EQ(shown, (Lines{"restarted run0000.txt replaced", "R run0000.txt@0-2 a",
                          "R run0000.txt@3-5 b", "R run0001.txt@3-5 d"}));
}

TEST_F(FollowerTest, AFailedReadIsSaidOnceAndTriedAgainFromTheSamePlace) {
  follower_.AddSource("log.txt", 0);
  disk_.Put("log.txt", "a\r\n");
  EXPECT_EQ(Poll().size(), 1u);
  disk_.Append("log.txt", "b\r\n");
  disk_.FailNth(FakeDisk::Op::Read, 1, EIO);
  disk_.FailNth(FakeDisk::Op::Read, 2, EIO);
  EXPECT_EQ(Poll(), Lines{"failed log.txt@3 " + std::to_string(EIO)});
  EXPECT_EQ(Poll(), Lines{});  // the same failure again: said once
  EXPECT_EQ(Poll(), Lines{"R log.txt@3-5 b"});
  disk_.FailNth(FakeDisk::Op::Open, 1, EACCES);
  disk_.Append("log.txt", "c\r\n");
  EXPECT_EQ(Poll(), Lines{"failed log.txt@6 " + std::to_string(EACCES)});
  EXPECT_EQ(Poll(), Lines{"R log.txt@6-8 c"});
}

TEST_F(FollowerTest, TheRecordLimitKeepsTheOrderAcrossPolls) {
  disk_.Put("run0000.txt", "1\n2\n3\n");
  disk_.Put("run0001.txt", "4\n5\n");
  follower_.AddSource("run0000.txt", 2);
  EXPECT_EQ(Poll(2), (Lines{"R run0000.txt@0-2 1", "R run0000.txt@2-4 2"}));
  EXPECT_TRUE(more_);
  EXPECT_EQ(Texts(2), (Lines{"3", "4", "5"}));
  EXPECT_FALSE(more_);
}

TEST_F(FollowerTest, AnOverlongLineComesInPiecesOfTheLimit) {
  follower_.AddSource("log.txt", 0);
  disk_.Put("log.txt", std::string(kMaxRecordBytes + 5, 'x') + "\r\nnext\r\n");
  std::vector<FollowEvent> events;
  follower_.Poll(&events, 1000);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].text.size(), kMaxRecordBytes);
  EXPECT_EQ(events[1].text, "xxxxx");
  EXPECT_EQ(events[1].offset, static_cast<int64_t>(kMaxRecordBytes));
  EXPECT_EQ(events[2].text, "next");
}

TEST_F(FollowerTest, WaitsOnTheWatchOfEveryFolderAndWakes) {
  follower_.AddSource("logs/run0000.txt", 1);
  follower_.AddSource("b.txt", 0);
  EXPECT_EQ(watch_.folders, (Lines{NativePath("logs/"), ""}));
  double before = clock_.MonotonicSeconds();
  follower_.Wait(500);
  EXPECT_DOUBLE_EQ(clock_.MonotonicSeconds() - before, 0.5);
  follower_.Wake();
  follower_.Wait(500);  // woken: returns without waiting
  EXPECT_DOUBLE_EQ(clock_.MonotonicSeconds() - before, 0.5);
}

}  // namespace

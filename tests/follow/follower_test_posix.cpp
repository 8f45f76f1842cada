// The follower on the real disk and inotify: reading at an offset, file
// identities, and waits that end on a change or a wake-up.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "follow/follower.h"

namespace {

class FollowerPosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() /
              (std::string("follow_tests_") + info->name() + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  void Write(const std::string& name, const std::string& bytes, bool append = false) const {
    std::ofstream out(Path(name), append ? std::ios::binary | std::ios::app : std::ios::binary);
    out << bytes;
  }
  std::filesystem::path folder_;
};

TEST_F(FollowerPosixTest, ReadAtLeavesThePositionAndIdentitiesTellFilesApart) {
  Write("a.txt", "0123456789");
  Write("b.txt", "x");
  std::unique_ptr<DiskHandle> a, a_again, b;
  ASSERT_EQ(CurrentDisk()->Open(Path("a.txt"), DiskMode::Read, &a), 0);
  ASSERT_EQ(CurrentDisk()->Open(Path("a.txt"), DiskMode::Read, &a_again), 0);
  ASSERT_EQ(CurrentDisk()->Open(Path("b.txt"), DiskMode::Read, &b), 0);
  char buffer[4];
  size_t got = 0;
  ASSERT_EQ(a->ReadAt(6, buffer, 4, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "6789");
  ASSERT_EQ(a->ReadAt(20, buffer, 4, &got), 0);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(a->Read(buffer, 2, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "01");
  FileIdentity ia, ia2, ib;
  ASSERT_EQ(a->Identify(&ia), 0);
  ASSERT_EQ(a_again->Identify(&ia2), 0);
  ASSERT_EQ(b->Identify(&ib), 0);
  EXPECT_TRUE(ia.Known());
  EXPECT_EQ(ia, ia2);
  EXPECT_NE(ia, ib);
}

// A receiver's log replaced by a rename, as log rotation does it, is said
// and read again from its start; the waits end on the writes, not on time.
TEST_F(FollowerPosixTest, WaitEndsOnAWriteAndOnAWakeAndAReplacedFileIsSaid) {
  LogFollower follower;
  follower.AddSource(Path("log.txt"), 0);
  std::vector<FollowEvent> events;
  EXPECT_FALSE(follower.Poll(&events, 100));
  EXPECT_TRUE(events.empty());

  const auto start = std::chrono::steady_clock::now();
  Write("log.txt", "first\r\n");
  follower.Wait(120000);  // the event is queued already: returns at once
  ASSERT_FALSE(follower.Poll(&events, 100));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].text, "first");

  Write("new.txt", "second\r\n");
  ASSERT_EQ(std::rename(Path("new.txt").c_str(), Path("log.txt").c_str()), 0);
  follower.Wait(120000);
  events.clear();
  follower.Poll(&events, 100);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, FollowEvent::Kind::Restarted);
  EXPECT_EQ(events[0].text, "replaced");
  EXPECT_EQ(events[1].text, "second");

  follower.Wait(0);  // nothing pending now
  std::thread waker([&follower] { follower.Wake(); });
  follower.Wait(120000);
  waker.join();
  // Two minutes per wait would have been a wait that ignored its events.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(100));
}

}  // namespace

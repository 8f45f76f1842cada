// The follower's disk calls on Windows: reading at an offset, identities,
// and a log held open for reading that its writer may still replace.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>

#include "files/disk.h"

namespace {

class FollowerWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() /
              (std::string("follow_tests_") + info->name() + "_" +
               std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out << bytes;
  }
  std::filesystem::path folder_;
};

TEST_F(FollowerWin32Test, ReadAtIdentityAndAReaderThatNeverBlocksAReplace) {
  Write("a.txt", "0123456789");
  Write("b.txt", "x");
  std::unique_ptr<DiskHandle> a, b;
  ASSERT_EQ(CurrentDisk()->Open(Path("a.txt"), DiskMode::Read, &a), 0);
  ASSERT_EQ(CurrentDisk()->Open(Path("b.txt"), DiskMode::Read, &b), 0);
  char buffer[4];
  size_t got = 0;
  ASSERT_EQ(a->ReadAt(6, buffer, 4, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "6789");
  ASSERT_EQ(a->ReadAt(20, buffer, 4, &got), 0);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(a->Read(buffer, 2, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "01");
  FileIdentity ia, ib;
  ASSERT_EQ(a->Identify(&ia), 0);
  ASSERT_EQ(b->Identify(&ib), 0);
  EXPECT_TRUE(ia.Known());
  EXPECT_NE(ia, ib);
  // Another program may move the log away, or delete it, while we read it.
  EXPECT_TRUE(MoveFileExA(Path("a.txt").c_str(), Path("moved.txt").c_str(), 0)) << GetLastError();
  EXPECT_TRUE(DeleteFileA(Path("b.txt").c_str())) << GetLastError();
}

}  // namespace

#include <sys/stat.h>
#include <unistd.h>

#include "files/file_lookup.h"
#include "files/file_table.h"
#include "temp_folder.h"

namespace {

using PosixFilesTest = TempFolderTest;

TEST_F(PosixFilesTest, BackslashNamesWorkAsInWindowsIniFiles) {
  std::filesystem::create_directory(folder_ / "logs");
  const std::string windowsStyle = folder_.string() + "\\logs\\run0000.txt";
  EXPECT_EQ(NativePath(windowsStyle), Path("logs/run0000.txt"));
  ASSERT_EQ(OpenDiskFile(windowsStyle, FileMode::Append, 3), 0);
  FilePrint(3, "r", true);
  EXPECT_EQ(FileClose(3), 0);
  EXPECT_EQ(Read("logs/run0000.txt"), "r\r\n");
  EXPECT_TRUE(FileExists(windowsStyle));
}

TEST_F(PosixFilesTest, OnlyRegularFilesAndLinksToThemExist) {
  Write("plain.ini", "x");
  std::filesystem::create_symlink(Path("plain.ini"), Path("link.ini"));
  std::filesystem::create_symlink(Path("gone.ini"), Path("dangling.ini"));
  std::filesystem::create_directory(folder_ / "dir.ini");
  std::filesystem::create_directory_symlink(Path("dir.ini"), Path("dirlink.ini"));
  ASSERT_EQ(mkfifo(Path("fifo.ini").c_str(), 0600), 0);
  chmod(Path("plain.ini").c_str(), 0);  // no right to read: still a file
  const std::pair<std::string, bool> cases[] = {
      {Path("plain.ini"), true},     {Path("link.ini"), true},
      {Path("dangling.ini"), false}, {Path("dir.ini"), false},
      {Path("dirlink.ini"), false},  {Path("fifo.ini"), false},
      {"/dev/null", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.first), c.second) << c.first;
}

TEST_F(PosixFilesTest, FullDiskIsReportedByTheFlush) {
  ASSERT_EQ(OpenDiskFile("/dev/full", FileMode::Append, 3), 0);
  EXPECT_EQ(FilePrint(3, "12.5", false), 0);  // still in the buffer
  EXPECT_EQ(FileStream(3).Flush(), 3);
  EXPECT_EQ(FileClose(3), 0);
}

}  // namespace

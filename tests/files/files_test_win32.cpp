// Disk files on Windows: forward-slash names and what counts as a file.

#include "files/file_lookup.h"
#include "files/file_table.h"
#include "temp_folder.h"

// After our headers: windows.h declares a function named OpenFile.
#include <windows.h>

namespace {

using Win32FilesTest = TempFolderTest;

TEST_F(Win32FilesTest, ForwardSlashNamesOpenWithBackslashes) {
  std::filesystem::create_directory(folder_ / "logs");
  EXPECT_EQ(NativePath("logs/run0000.txt"), "logs\\run0000.txt");
  ASSERT_EQ(OpenDiskFile(Path("logs/run0000.txt"), FileMode::Append, 3), 0);
  FilePrint(3, "r", true);
  EXPECT_EQ(FileClose(3), 0);
  EXPECT_EQ(Read("logs/run0000.txt"), "r\r\n");
}

TEST_F(Win32FilesTest, HiddenSystemFoldersAndDevicesDoNotExist) {
  for (const char* name : {"plain.ini", "readonly.ini", "hidden.ini", "system.ini"}) {
    Write(name, "x");
  }
  auto native = [&](const char* name) { return NativePath(Path(name)); };
  ASSERT_TRUE(SetFileAttributesA(native("readonly.ini").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesA(native("hidden.ini").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesA(native("system.ini").c_str(), FILE_ATTRIBUTE_SYSTEM));
  const std::pair<std::string, bool> cases[] = {
      {Path("plain.ini"), true},   {Path("readonly.ini"), true},
      {Path("hidden.ini"), false}, {Path("system.ini"), false},
      {Path(""), false},           {Path("*.ini"), false},
      {"NUL", false},              {"nul.ini", false},
      {"COM1", false},             {"\\\\.\\COM12", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.first), c.second) << c.first;
  for (const char* name : {"readonly.ini", "hidden.ini", "system.ini"}) {
    SetFileAttributesA(native(name).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

}  // namespace

// Disk files on Windows: forward-slash names, what counts as a file, long
// names that mean what short ones mean, and log files that a rotator and a
// reader can work beside.

#include <set>
#include <string>
#include <vector>

#include "files/file_lookup.h"
#include "files/file_table.h"
#include "files/long_path_win32.h"
#include "temp_folder.h"

// After our headers: windows.h declares a function named OpenFile.
#include <windows.h>

namespace {

using Win32FilesTest = TempFolderTest;

// The names in a folder, "." and ".." left out; the folder may be long.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(WideFileName(folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.insert(std::string(name.begin(), name.end()));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::string ReadWhole(const std::string& name) {
  std::string bytes;
  HANDLE file = CreateFileW(WideFileName(name).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<cannot open>";
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

// Every spelling of one file must reach that file, in a short folder and in
// one whose full name is past MAX_PATH alike: the system's resolution of a
// plain name drops trailing dots and spaces, "." and "..", and doubled
// separators, and the long form must not keep any of them.
TEST_F(Win32FilesTest, LongAndShortNamesMeanTheSameFile) {
  const std::string short_base = folder_.string() + "\\short";
  std::vector<std::string> deep_folders = {folder_.string() + "\\deep"};
  for (int i = 0; i < 12; ++i) {
    deep_folders.push_back(deep_folders.back() + "\\folder-of-a-long-name-" + std::to_string(i));
  }
  const std::string& deep = deep_folders.back();
  ASSERT_GT(deep.size(), 300u);
  deep_folders.push_back(deep + "\\sub");
  const char* spellings[] = {"run.log", "run.log.", "run.log. .", "run.log  ", "./run.log",
                             "sub/../run.log", "sub//..//run.log", "/run.log"};
  for (const std::string& base : {short_base, deep}) {
    SCOPED_TRACE(base.size());
    std::vector<std::string> folders = {base, base + "\\sub"};
    if (base == deep) folders = deep_folders;
    for (const std::string& folder : folders) {
      ASSERT_TRUE(CreateDirectoryW(WideFileName(folder).c_str(), nullptr)) << GetLastError();
    }
    std::string expected;
    for (const char* spelling : spellings) {
      const std::string name = base + (spelling[0] == '/' ? "/" : "\\") + spelling;
      ASSERT_EQ(OpenDiskFile(name, FileMode::Append, 3), 0) << spelling;
      FilePrint(3, spelling, true);
      ASSERT_EQ(FileClose(3), 0);
      EXPECT_TRUE(FileExists(name)) << spelling;
      expected += std::string(spelling) + "\r\n";
    }
    const std::set<std::string> only_the_log = {"run.log", "sub"};
    EXPECT_EQ(NamesIn(base), only_the_log);
    EXPECT_EQ(ReadWhole(base + "\\run.log"), expected);
    // The test folder's removal cannot reach this deep.
    for (const std::string& name : NamesIn(base)) {
      DeleteFileW(WideFileName(base + "\\" + name).c_str());
    }
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
      RemoveDirectoryW(WideFileName(*folder).c_str());
    }
  }
}

// The log is opened for writing only, shared for reading, writing and
// deleting: a reader can follow it, a rotator can rename or delete it while
// the receiver holds it, and a folder that lets us write but not read is
// enough. Sharing is checked both ways, so an opener that refuses readers
// gets in only when our handle does not read.
TEST_F(Win32FilesTest, ALogIsOpenedForAppendingAndSharedWithRotatorsAndReaders) {
  ASSERT_EQ(OpenDiskFile(Path("run.log"), FileMode::Append, 3), 0);
  FilePrint(3, "first", true);
  ASSERT_EQ(FileStream(3).Flush(), 0);
  const std::wstring log = WideFileName(NativePath(Path("run.log")));

  HANDLE no_readers = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(no_readers, INVALID_HANDLE_VALUE) << "the log handle reads: " << GetLastError();
  if (no_readers != INVALID_HANDLE_VALUE) CloseHandle(no_readers);
  EXPECT_EQ(ReadWhole(Path("run.log")), "first\r\n");

  const std::wstring rotated = WideFileName(NativePath(Path("run.log.1")));
  ASSERT_TRUE(MoveFileExW(log.c_str(), rotated.c_str(), 0)) << "rename refused: " << GetLastError();
  FilePrint(3, "second", true);
  ASSERT_EQ(FileStream(3).Flush(), 0);
  EXPECT_EQ(ReadWhole(Path("run.log.1")), "first\r\nsecond\r\n");
  EXPECT_TRUE(DeleteFileW(rotated.c_str())) << "delete refused: " << GetLastError();
  EXPECT_EQ(FileClose(3), 0);
  EXPECT_EQ(NamesIn(folder_.string()), std::set<std::string>());
}

}  // namespace

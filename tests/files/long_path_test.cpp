// The "\\?\" form of names too long for the plain Windows file calls.

#include <gtest/gtest.h>

#include <string>

#include "files/long_path.h"

namespace {

// n characters of folder names: "d\d\d..." ending in a letter.
std::wstring Folders(size_t n) {
  std::wstring text;
  while (text.size() + 2 < n) text += L"d\\";
  text.resize(n, L'e');
  return text;
}

TEST(LongPathTest, ShortNamesAreLeftAsGiven) {
  const std::wstring cwd = L"C:\\work";
  for (const std::wstring name : {L"run0000.txt", L"logs/run.txt", L"..\\x.log", L"C:\\a.log",
                                  L"\\\\server\\share\\a.log", L"D:x.log", L""}) {
    EXPECT_EQ(LongPathForm(name, cwd), name) << std::string(name.begin(), name.end());
  }
}

TEST(LongPathTest, TheLimitCountsTheFullNameNotTheGivenOne) {
  // C:\ + 256 characters: 259, the longest plain name; one more is too long.
  const std::wstring cwd = L"C:\\" + Folders(240);
  const std::wstring fits = Folders(15);
  const std::wstring too_long = Folders(16);
  ASSERT_EQ((L"C:\\" + Folders(240) + L"\\" + fits).size(), kPlainPathLimit - 1);
  EXPECT_EQ(LongPathForm(fits, cwd), fits);
  EXPECT_EQ(LongPathForm(too_long, cwd), L"\\\\?\\" + cwd + L"\\" + too_long);
}

TEST(LongPathTest, LongNamesGetTheLongForm) {
  const std::wstring deep = Folders(300);
  struct Case {
    std::wstring name;
    std::wstring cwd;
    std::wstring expected;
  } cases[] = {
      // Absolute, with forward slashes.
      {L"C:/" + Folders(300) + L"/run0001.txt", L"C:\\work",
       L"\\\\?\\C:\\" + deep + L"\\run0001.txt"},
      // Relative to the current folder, whose trailing '\' adds no empty part.
      {deep + L"\\run.log", L"C:\\work\\", L"\\\\?\\C:\\work\\" + deep + L"\\run.log"},
      // Rooted: on the current drive.
      {L"\\" + deep, L"E:\\work", L"\\\\?\\E:\\" + deep},
      // Drive-relative on the current folder's drive (in any case).
      {L"c:" + deep, L"C:\\work", L"\\\\?\\C:\\work\\" + deep},
      // A share, absolute and as the current folder.
      {L"\\\\srv\\logs\\" + deep, L"C:\\work", L"\\\\?\\UNC\\srv\\logs\\" + deep},
      {deep, L"\\\\srv\\logs\\lab", L"\\\\?\\UNC\\srv\\logs\\lab\\" + deep},
      {L"\\" + deep, L"\\\\srv\\logs\\lab", L"\\\\?\\UNC\\srv\\logs\\" + deep},
      // A current folder in the long form itself.
      {deep, L"\\\\?\\C:\\work", L"\\\\?\\C:\\work\\" + deep},
      {deep, L"\\\\?\\UNC\\srv\\logs", L"\\\\?\\UNC\\srv\\logs\\" + deep},
      // "." and ".." and doubled separators resolved; ".." never above the root.
      {L".\\a\\..\\" + deep + L"\\\\.\\x.log", L"C:\\work\\sub",
       L"\\\\?\\C:\\work\\sub\\" + deep + L"\\x.log"},
      {L"..\\..\\..\\" + deep, L"C:\\work", L"\\\\?\\C:\\" + deep},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LongPathForm(c.name, c.cwd), c.expected)
        << std::string(c.name.begin(), c.name.begin() + 20);
  }
}

TEST(LongPathTest, NamesThatCannotBeMadeLongAreLeftAsGiven) {
  const std::wstring deep = Folders(300);
  struct Case {
    std::wstring name;
    std::wstring cwd;
  } cases[] = {
      {L"\\\\?\\C:\\" + deep, L"C:\\work"},  // the long form already
      {L"\\\\.\\" + deep, L"C:\\work"},      // a device
      {L"D:" + deep, L"C:\\work"},           // another drive's current folder is unknown
      {deep, L""},                           // no current folder
      {deep, L"work"},                       // a current folder that is not absolute
      {deep, L"\\\\srv"},                    // a share without its share name
  };
  for (const Case& c : cases) EXPECT_EQ(LongPathForm(c.name, c.cwd), c.name);
}

}  // namespace

// The "\\?\" form of names too long for the plain Windows file calls, made
// from the full name that the system gives (tests/files/files_test_win32.cpp
// runs the real one under Wine).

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

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(LongPathTest, NamesWithAShortFullFormAreLeftAsGiven) {
  struct Case {
    std::wstring name;
    std::wstring full;
  } cases[] = {
      {L"run0000.txt", L"C:\\work\\run0000.txt"},
      {L"logs/run.txt.", L"C:\\work\\logs\\run.txt"},
      {L"\\\\server\\share\\a.log", L"\\\\server\\share\\a.log"},
      {L"", L""},
      // The system's short form, whatever the given name looked like.
      {Folders(300) + L"\\..\\x.log", L"C:\\x.log"},
  };
  for (const Case& c : cases) EXPECT_EQ(LongPathForm(c.name, c.full), c.name) << Narrow(c.full);
}

TEST(LongPathTest, TheLimitCountsTheFullNameNotTheGivenOne) {
  // C:\ + 256 characters: 259, the longest plain name; one more is too long.
  const std::wstring longest = L"C:\\" + Folders(256);
  ASSERT_EQ(longest.size(), kPlainPathLimit - 1);
  EXPECT_EQ(LongPathForm(L"x", longest), L"x");
  EXPECT_EQ(LongPathForm(L"x", longest + L"e"), L"\\\\?\\" + longest + L"e");
}

TEST(LongPathTest, LongNamesGetTheFullFormBehindThePrefix) {
  const std::wstring deep = Folders(300);
  struct Case {
    std::wstring name;
    std::wstring full;
    std::wstring expected;
  } cases[] = {
      // The full form is taken as the system made it: trailing dots gone,
      // "." and ".." resolved, forward slashes turned.
      {deep + L"/./run.log.", L"C:\\work\\" + deep + L"\\run.log",
       L"\\\\?\\C:\\work\\" + deep + L"\\run.log"},
      {L"c:" + deep, L"c:\\work\\" + deep, L"\\\\?\\c:\\work\\" + deep},
      // A share: the UNC form, without the share's leading separators.
      {L"\\\\srv\\logs\\" + deep, L"\\\\srv\\logs\\" + deep, L"\\\\?\\UNC\\srv\\logs\\" + deep},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LongPathForm(c.name, c.full), c.expected) << Narrow(c.name.substr(0, 20));
  }
}

TEST(LongPathTest, NamesThatCannotBeMadeLongAreLeftAsGiven) {
  const std::wstring deep = Folders(300);
  struct Case {
    std::wstring name;
    std::wstring full;
  } cases[] = {
      {L"\\\\?\\C:\\" + deep, L"\\\\?\\C:\\" + deep},    // the long form already
      {L"//?/C:/" + deep, L"\\\\?\\C:\\" + deep},        // the same with '/'
      {L"\\\\.\\" + deep, L"\\\\.\\" + deep},            // a device
      {deep, L""},                                        // the system could not
      {deep, L"\\\\.\\" + deep},                          // a device by its full form
      {deep, L"work\\" + deep},                           // a full form that is not
  };
  for (const Case& c : cases) EXPECT_EQ(LongPathForm(c.name, c.full), c.name) << Narrow(c.full.substr(0, 8));
}

}  // namespace

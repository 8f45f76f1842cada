// The existence test: ordinary files only, native separators, NUL bytes.

#include "tests/fakes/fake_file_lookup.h"
#include "console/error.h"
#include "files/file_lookup.h"
#include "temp_folder.h"

namespace {

using FileLookupTest = TempFolderTest;

TEST_F(FileLookupTest, OrdinaryFileYesFolderAndMissingNo) {
  Write("Zendrel.ini", "x");
  EXPECT_TRUE(FileExists(Path("Zendrel.ini")));
  EXPECT_FALSE(FileExists(Path("missing.ini")));
  EXPECT_FALSE(FileExists(folder_.generic_string()));
  EXPECT_FALSE(FileExists(""));
}

TEST(FileLookupInjection, AsksTheInstalledLookupWithNativeSeparators) {
  {
    // The block bounds the fake's life: the check after it expects the system lookup to be back.
    FakeFileLookup fake;
    fake.names.insert(NativePath("cfg/lab.ini"));
    EXPECT_TRUE(FileExists("cfg/lab.ini"));
    EXPECT_TRUE(FileExists("cfg\\lab.ini"));
    EXPECT_FALSE(FileExists("lab.ini"));
    // Three calls, three questions: the miss is asked too, and the repeated name is asked again.
    EXPECT_EQ(fake.asked.size(), 3u);
  }
  EXPECT_EQ(CurrentFileLookup(), SystemFileLookup());
}

}  // namespace

namespace {

TEST_F(FileLookupTest, ANameWithANulByteIsNoFile) {
  Write("a.txt", "x");
  // Zeroed first, so the 2 below comes from the refused name.
  SetErrorNumber(0);
  // A C string would end at the NUL and name a.txt, which exists.
  EXPECT_FALSE(FileExists(Path("a.txt") + std::string(1, '\0') + "/b/c.txt"));
  EXPECT_EQ(ErrorNumber(), 2);
  EXPECT_TRUE(FileExists(Path("a.txt")));
}

}  // namespace

// Reading text lines from real files.

#include <string>
#include <vector>

#include "console/error.h"
#include "files/file_table.h"
#include "temp_folder.h"

namespace {

// Each case writes raw bytes to a real file, opens it as number 1 and compares the lines read with
// the expected ones. The loop asks for the end before each read, so an empty last line still
// counts as a line. A separate test reads one line of 100000 characters and the short line after
// it.
struct TextCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
};

// GoogleTest finds this by argument lookup and names the case in a failure, instead of dumping the
// object's bytes.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.what; }

class TextReadingTest : public TempFolderTest,
                        public ::testing::WithParamInterface<TextCase> {};

// Reads as the INI reader does: test for the end, then take a line.
std::vector<std::string> ReadLines(int number) {
  std::vector<std::string> lines;
  // The cap of 100 lines ends the loop even if the end is never reported.
  while (FileAtEnd(number) == 0 && lines.size() < 100) {
    // The old text must be replaced even by an empty line: "a\n\n" has to give "a" and then "",
    // not "stale".
    std::string line = "stale";
    EXPECT_EQ(FileLineInput(number, line), 0);
    lines.push_back(line);
  }
  return lines;
}

TEST_P(TextReadingTest, GivesTheLinesAndThenTheEnd) {
  const TextCase& c = GetParam();
  Write("in.ini", c.bytes);
  ASSERT_EQ(OpenDiskFile(Path("in.ini"), FileMode::Input, 1), 0);
  EXPECT_EQ(ReadLines(1), c.lines);
  // Past the end a read gives the empty text and no failure.
  std::string line = "stale";
  EXPECT_EQ(FileLineInput(1, line), 0);
  EXPECT_EQ(line, "");
  EXPECT_EQ(FileAtEnd(1), -1);
  EXPECT_EQ(FileClose(1), 0);
}

// Kept apart from the literals because a hex escape takes every hex digit after it: "\x1ab" would
// be one escape, not byte 26 and a 'b'.
const std::string kEof(1, '\x1a');

// Byte 26 ends the text wherever it stands: in Byte26InLine the lines are "a=1" and "b", and "c=3"
// is never reached. The NUL case passes its lengths, 5 and 4, since a plain literal would stop at
// the NUL after two bytes.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextReadingTest,
    ::testing::Values(
        TextCase{"CrLf", "a=1\r\nb=2\r\n", {"a=1", "b=2"}},
        TextCase{"Lf", "a=1\nb=2\n", {"a=1", "b=2"}},
        TextCase{"NoFinalLineEnd", "a=1\r\nb=2", {"a=1", "b=2"}},
        TextCase{"FinalLoneCr", "a=1\r\nb=2\r", {"a=1", "b=2"}},
        TextCase{"CrBeforeByte26", "a=1\r" + kEof + "b\n", {"a=1"}},
        TextCase{"Empty", "", {}},
        TextCase{"OnlyByte26", kEof + "a\n", {}},
        TextCase{"Byte26InLine", "a=1\nb" + kEof + "=2\nc=3\n", {"a=1", "b"}},
        TextCase{"Byte26AfterLine", "a=1\n" + kEof + "c=3\n", {"a=1"}},
        TextCase{"CrInsideLine", "a\rb\r\nc\n", {"a\rb", "c"}},
        TextCase{"OneCrBeforeLfRemoved", "a\r\r\nb\n", {"a", "b"}},
        TextCase{"EmptyLastLine", "a\n\n", {"a", ""}},
        TextCase{"OneLine", "a\n", {"a"}},
        TextCase{"ByteOrderMarkKept", "\xEF\xBB\xBFx=1\n", {"\xEF\xBB\xBFx=1"}},
        TextCase{"HighBytesAndNul", std::string("\xff\x80\0z\n", 5), {std::string("\xff\x80\0z", 4)}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.what); });

TEST_F(TempFolderTest, LinesHaveNoLengthLimit) {
  std::string longLine(100000, 'x');
  Write("long.ini", longLine + "\r\nnext\r\n");
  // Left open at the end of the test; TearDown closes it before removing the folder.
  ASSERT_EQ(OpenDiskFile(Path("long.ini"), FileMode::Input, 1), 0);
  std::string line;
  EXPECT_EQ(FileLineInput(1, line), 0);
  EXPECT_EQ(line, longLine);
  EXPECT_EQ(FileAtEnd(1), 0);
  EXPECT_EQ(FileLineInput(1, line), 0);
  EXPECT_EQ(line, "next");
  EXPECT_EQ(FileAtEnd(1), -1);
}

}  // namespace

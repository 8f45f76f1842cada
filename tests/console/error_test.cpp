// The error context and the abort report's bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/error.h"

namespace {

// Leaves the process-wide context as each test found it.
class ErrorContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_number_ = ErrorNumber();
    saved_module_ = ErrorModule();
    saved_procedure_ = ErrorProcedure();
  }
  // This runs even after a failed assertion has left the test body early, so the next test does
  // not inherit the names.
  void TearDown() override {
    SetErrorNumber(saved_number_);
    SetErrorModule(saved_module_);
    SetErrorProcedure(saved_procedure_);
  }

 private:
  int32_t saved_number_ = 0;
  // Only the pointers are saved, so the texts behind them must live until TearDown.
  const char* saved_module_ = nullptr;
  const char* saved_procedure_ = nullptr;
};

TEST(AbortReportTest, ReportBytes) {
  struct Case {
    int32_t number;
    const char* module;
    const char* procedure;
    const char* report;
  };
  // The number picks the text in parentheses: 0 has empty ones, 17 still has a text, and 18 and -1
  // drop the parentheses altogether. Null names print like empty ones, leaving just the colons and
  // brackets.
  const Case cases[] = {
      {13, "zendrel_Functions", "COMMUNICATIONS",
       "\nAborting due to runtime error 13 (\"termination request\" signal) in "
       "zendrel_Functions::COMMUNICATIONS()\n\n"},
      {9, "Pellumar", "", "\nAborting due to runtime error 9 (\"interrupted\" signal) in Pellumar::()\n\n"},
      {0, "zendrel", "", "\nAborting due to runtime error 0 () in zendrel::()\n\n"},
      {17, "m", "p", "\nAborting due to runtime error 17 (end of file) in m::p()\n\n"},
      {18, "m", "p", "\nAborting due to runtime error 18 in m::p()\n\n"},
      {-1, "m", "p", "\nAborting due to runtime error -1 in m::p()\n\n"},
      {INT32_MIN, "m", "p", "\nAborting due to runtime error -2147483648 in m::p()\n\n"},
      {INT32_MAX, "m", "p", "\nAborting due to runtime error 2147483647 in m::p()\n\n"},
      {12, nullptr, nullptr,
       "\nAborting due to runtime error 12 (\"segmentation violation\" signal) in ::()\n\n"},
  };
  for (const Case& c : cases) {
    char out[1024];
    // The filler makes a byte that was counted but never written show up as an x.
    std::memset(out, 'x', sizeof out);
    const size_t size = FormatAbortReport(c.number, c.module, c.procedure, out);
    EXPECT_EQ(std::string(out, size), c.report) << c.number;
    // The string form must give the same bytes as the buffer form.
    EXPECT_EQ(BuildAbortReport(c.number, c.module, c.procedure), c.report) << c.number;
  }
}

TEST(AbortReportTest, LongNamesAreCutAt1023Bytes) {
  const std::string module(2000, 'M');
  char out[1024];
  std::memset(out, 'x', sizeof out);
  // The buffer's 1024 bytes hold 1023 of report and a closing zero. The cut falls inside the
  // module name, so the procedure and the final line ends are lost.
  const size_t size = FormatAbortReport(9, module.c_str(), "COMMUNICATIONS", out);
  ASSERT_EQ(size, 1023u);
  const std::string head = "\nAborting due to runtime error 9 (\"interrupted\" signal) in ";
  EXPECT_EQ(std::string(out, size), head + std::string(1023 - head.size(), 'M'));
  EXPECT_EQ(out[1023], '\0');  // nothing beyond the buffer

  // A report of exactly 1023 bytes keeps its end.
  const std::string fits(1023 - head.size() - std::strlen("::()\n\n"), 'M');
  // The empty procedure leaves a tail of six bytes, and head, name and tail add up to 1023. One
  // more M would already cost the last line end.
  const std::string report = BuildAbortReport(9, fits.c_str(), "");
  EXPECT_EQ(report, head + fits + "::()\n\n");
}

// Leaving early returns with one scope open and both outputs untouched; the other way opens and
// closes a second scope inside the first.
int EarlyReturn(bool leave_early, const char** seen_module, const char** seen_procedure) {
  ErrorScope scope("zendrel_Functions", "READINIFILE");
  if (leave_early) return 1;
  {
    ErrorScope inner("zendrel_Functions", "CLEANINISTR");
    *seen_module = ErrorModule();
    *seen_procedure = ErrorProcedure();
  }
  // The inner scope has ended with its block, so the outer pair must be back while its own scope
  // is still open.
  EXPECT_STREQ(ErrorProcedure(), "READINIFILE");
  return 0;
}

TEST_F(ErrorContextTest, ScopeRestoresThePreviousPairOnEveryWayOut) {
  SetErrorModule("zendrel");
  SetErrorProcedure("");
  for (bool early : {true, false}) {
    const char* module = nullptr;
    const char* procedure = nullptr;
    EarlyReturn(early, &module, &procedure);
    EXPECT_STREQ(ErrorModule(), "zendrel") << early;
    EXPECT_STREQ(ErrorProcedure(), "") << early;
    // After an early return both pointers are still null, so there is nothing to compare.
    if (!early) {
      EXPECT_STREQ(module, "zendrel_Functions");
      EXPECT_STREQ(procedure, "CLEANINISTR");
    }
  }
  {
    // The scope needs a name: an unnamed object would end with its statement and restore the old
    // pair before the check.
    ErrorScope globals("zendrel_Globals", "INITALIZEGLOBALS");
    EXPECT_STREQ(ErrorModule(), "zendrel_Globals");
  }
  EXPECT_STREQ(ErrorModule(), "zendrel");
}

}  // namespace

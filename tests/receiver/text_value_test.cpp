// The numeric value of a text and the case folding.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "receiver/text_value.h"

TEST(NumericValueTest, ReadsEveryNumberForm) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},         {"   ", 0},       {"12", 12},         {"  -2.5", -2.5},
      {"1.9xyz", 1.9}, {"word", 0},      {"1D2", 100},       {"1d-1", 0.1},
      {"&H71", 113},   {"&hff", 255},    {"&O17", 15},       {"&B101", 5},
      {"&17", 15},     {"&X1", 0},       {"&H", 0},          {"&", 0},
      {"&H1G", 1},     {"0x10", 16},     {"1E2", 100},       {"+7", 7},
      {"&O9", 0},      {"&B12", 1},      {".5", 0.5},        {"-.5", -0.5},
      {"nan", 0},      {"infinite", 0},  {"-inf", 0},        {"info", 0},
      {".", 0},        {"-", 0},         {"+x1", 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(c.value, NumericValue(c.text)) << '"' << c.text << '"';
  }
}

TEST(NumericValueTest, HugeAndUndefinedValuesConvertSafely) {
  EXPECT_TRUE(std::isinf(NumericValue("1E400")));
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(kWholeLimit, WholeDown(1E300));
  EXPECT_EQ(kWholeLimit, WholeDown(inf));
  EXPECT_EQ(-kWholeLimit, WholeDown(-inf));
  EXPECT_EQ(kWholeLimit, WholePositive(-inf));
  EXPECT_EQ(0, WholeDown(std::numeric_limits<double>::quiet_NaN()));
  // Down means toward minus infinity, then the sign is dropped.
  EXPECT_EQ(-3, WholeDown(-2.5));
  EXPECT_EQ(3, WholePositive(-2.5));
  EXPECT_EQ(1, WholePositive(1.9));
  // Long digit runs do not overflow an integer.
  EXPECT_EQ(kWholeLimit, WholeDown(NumericValue("&HFFFFFFFFFFFFFFFFFFFFFFFF")));
}

namespace {

// Folds as a Turkish ISO-8859-9 locale does: 'i' goes to the dotted capital
// (0xDD) and 'I' to the dotless small letter (0xFD), so a to z and A to Z
// are no plain pairs there; other letters fold as usual there.
class TurkishClassification : public CharClassification {
 public:
  TurkishClassification() { SetCharClassification(this); }
  ~TurkishClassification() override { SetCharClassification(nullptr); }
  int Upper(unsigned char c) override {
    if (c == 'i') return 0xDD;
    if (c == 0xE7) return 0xC7;  // c cedilla
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    return c;
  }
  int Lower(unsigned char c) override {
    if (c == 'I') return 0xFD;
    if (c == 0xC7) return 0xE7;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    return c;
  }
};

}  // namespace

TEST(CaseFoldingTest, AsciiLettersFoldPlainlyWhateverTheClassification) {
  TurkishClassification turkish;
  EXPECT_EQ("FILESTR EXITKEY SWITCHHRS DELIMITER APNDTIME",
            UpperCased("filestr exitkey switchhrs delimiter apndtime"));
  EXPECT_EQ("ini zero ctlx", LowerCased("INI ZERO CTLX"));
  // Every other byte is the classification's to fold.
  EXPECT_EQ("\xC7", UpperCased("\xE7"));
  EXPECT_EQ("\xE7", LowerCased("\xC7"));
}

TEST(CaseFoldingTest, TheSystemClassificationIsBackAfterATest) {
  { TurkishClassification turkish; }
  EXPECT_EQ(CurrentCharClassification(), SystemCharClassification());
  EXPECT_EQ(std::string(1, static_cast<char>(std::toupper(0xE7))), UpperCased("\xE7"));
}

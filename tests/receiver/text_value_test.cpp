#include <gtest/gtest.h>

#include <clocale>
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
      {"&O9", 0},      {"&B12", 1},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(c.value, NumericValue(c.text)) << '"' << c.text << '"';
  }
}

TEST(NumericValueTest, HugeAndUndefinedValuesConvertSafely) {
  EXPECT_TRUE(std::isinf(NumericValue("1E400")));
  EXPECT_TRUE(std::isnan(NumericValue("nan")));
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

// Selects a Turkish character classification for one test, where the
// system has one: there 'i' and 'I' are no plain case pair.
class TurkishLocale {
 public:
  TurkishLocale() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    previous_ = current != nullptr ? current : "C";
    for (const char* name : {"tr_TR.ISO-8859-9", "tr_TR.UTF-8", "tr_TR.utf8", "tr_TR",
                             "Turkish_Turkey.1254", "tr-TR"}) {
      if (std::setlocale(LC_CTYPE, name) != nullptr) {
        selected_ = true;
        break;
      }
    }
  }
  ~TurkishLocale() { std::setlocale(LC_CTYPE, previous_.c_str()); }
  bool selected() const { return selected_; }

 private:
  std::string previous_;
  bool selected_ = false;
};

}  // namespace

TEST(CaseFoldingTest, AsciiLettersFoldPlainlyInEveryLocale) {
  TurkishLocale turkish;
  if (!turkish.selected()) GTEST_SKIP() << "no Turkish locale on this system";
  EXPECT_EQ("FILESTR EXITKEY SWITCHHRS DELIMITER APNDTIME",
            UpperCased("filestr exitkey switchhrs delimiter apndtime"));
  EXPECT_EQ("ini zero ctlx", LowerCased("INI ZERO CTLX"));
}

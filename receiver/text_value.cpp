// Trimming, ASCII-first case folding and the numeric value of a text
// (&H, &O, &B integers, D as an exponent letter).

#include "receiver/text_value.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "console/seam.h"

namespace {

class LibraryClassification : public CharClassification {
 public:
  int Upper(unsigned char c) override { return std::toupper(c); }
  int Lower(unsigned char c) override { return std::tolower(c); }
};

Seam<CharClassification> g_classification(&SystemCharClassification);

}  // namespace

CharClassification* SystemCharClassification() {
  static LibraryClassification* classification = new LibraryClassification;
  return classification;
}

CharClassification* CurrentCharClassification() { return g_classification.Current(); }

void SetCharClassification(CharClassification* classification) {
  g_classification.Install(classification);
}

std::string TrimSpaces(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string TrimBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The letters a to z and A to Z always fold plainly: some user locales map
// them elsewhere (a Turkish one makes 'i' a dotted capital I, or leaves it
// alone), and the INI keys and words must match whatever the locale.
std::string UpperCased(const std::string& text) {
  std::string out(text);
  CharClassification* classification = CurrentCharClassification();
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (!(c >= 'A' && c <= 'Z')) {
      c = static_cast<char>(classification->Upper(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

std::string LowerCased(const std::string& text) {
  std::string out(text);
  CharClassification* classification = CurrentCharClassification();
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (!(c >= 'a' && c <= 'z')) {
      c = static_cast<char>(classification->Lower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Accumulated in a double so that a long run of digits cannot overflow.
double IntegerInBase(const std::string& text, size_t from, int base) {
  double value = 0;
  for (size_t i = from; i < text.size(); ++i) {
    int digit = DigitValue(text[i]);
    if (digit >= base) break;
    value = value * base + digit;
  }
  return value;
}

}  // namespace

double NumericValue(const std::string& text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return 0;
  std::string rest = text.substr(start);
  if (rest.size() > 1 && rest[0] == '&') {
    switch (rest[1]) {
      case 'H': case 'h': return IntegerInBase(rest, 2, 16);
      case 'O': case 'o': return IntegerInBase(rest, 2, 8);
      case 'B': case 'b': return IntegerInBase(rest, 2, 2);
      default: return IntegerInBase(rest, 1, 8);
    }
  }
  // A number starts with a digit, or a point and a digit, after an optional
  // sign: the C conversion alone would also read words ("info", "nan",
  // "infinite") as numbers, so that SWITCHHRS=infinite would switch every
  // 25th hour and DELIMITER=info give 255 spaces instead of a TAB.
  const size_t digit = rest[0] == '+' || rest[0] == '-' ? 1 : 0;
  const auto is_digit = [&rest](size_t i) { return i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; };
  if (!is_digit(digit) && !(digit < rest.size() && rest[digit] == '.' && is_digit(digit + 1))) return 0;
  for (char& c : rest) {
    if (c == 'D') c = 'E';
    if (c == 'd') c = 'e';
  }
  return std::strtod(rest.c_str(), nullptr);
}

int64_t WholeDown(double value) {
  if (std::isnan(value)) return 0;
  double down = std::floor(value);
  if (down > static_cast<double>(kWholeLimit)) return kWholeLimit;
  if (down < -static_cast<double>(kWholeLimit)) return -kWholeLimit;
  return static_cast<int64_t>(down);
}

int64_t WholePositive(double value) {
  int64_t whole = WholeDown(value);
  return whole < 0 ? -whole : whole;
}

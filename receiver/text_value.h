#pragma once
// Text helpers of the INI reader: trimming, case folding and the numeric
// value of a text.

#include <cstdint>
#include <string>

// Removes the space character (and nothing else) at both ends.
std::string TrimSpaces(const std::string& text);
// Removes spaces and TABs at both ends.
std::string TrimBlanks(const std::string& text);
// Case folding by the user's character classification, except for a to z
// and A to Z, which always fold plainly.
std::string UpperCased(const std::string& text);
std::string LowerCased(const std::string& text);

// The user's character classification (the C library's, by the locale that
// start-up selects); tests install one of their own to fold as a locale
// without plain ASCII pairs would. Thread-safe, never blocks.
class CharClassification {
 public:
  virtual ~CharClassification() = default;
  virtual int Upper(unsigned char c) = 0;
  virtual int Lower(unsigned char c) = 0;
};
CharClassification* SystemCharClassification();
CharClassification* CurrentCharClassification();
void SetCharClassification(CharClassification* classification);  // nullptr: the system one

// Leading spaces skipped; &H, &O, &B (and & followed by octal digits) read
// integers; otherwise a floating-point number with D as the exponent letter
// (the C conversion, so its 0x form too, but a text must start with a digit,
// or a point and a digit, after an optional sign: inf, nan and other words
// give 0); trailing text ignored; no number gives 0.
double NumericValue(const std::string& text);

// Rounded toward minus infinity and clamped to +-kWholeLimit, so that huge,
// infinite and NaN values (NaN gives 0) convert to an integer safely.
constexpr int64_t kWholeLimit = INT64_C(1) << 52;
int64_t WholeDown(double value);
// WholeDown made positive.
int64_t WholePositive(double value);

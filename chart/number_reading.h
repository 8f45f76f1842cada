#pragma once
// Reads the numbers of a record's data text as instruments write them, with
// the name written before each (T=21.5, temp:21.5, T1: 21.5) and the unit
// written after it (12.345 g, 21.5C, 40 %). Pure: no locale, no allocation;
// the names and units are views into the text read.

#include <cstddef>
#include <string_view>

struct NumberFormat {
  // A comma between two digits is the decimal mark (12,345 is 12.345).
  // It then separates nothing: "1,2,3" reads as 1.2 and 3, so records
  // with a decimal comma separate their fields with ; TAB or blanks.
  bool decimal_comma = false;
};

struct ReadNumber {
  double value = 0;
  // False when the number is too large or too small for a double (1e309):
  // a reading error. It keeps its place among the numbers; value is 0.
  bool usable = false;
  std::string_view name;  // the word before = or : ahead of it; empty: none
  std::string_view unit;  // the word right after it; empty: none
};

// Hands out the numbers of a text from the left, one per Next:
// - A number is digits with an optional point (or decimal comma) and more
//   digits, or a point and digits (".5"), then optionally e or E, an
//   optional sign and digits (an exponent letter without digits is not
//   part of the number).
// - A sign directly before the digits belongs to the number. A sign
//   followed by blanks belongs to it too when the sign starts a field (at
//   the start, or after a blank, TAB , ; = : or an opening bracket): the
//   fixed-width "-   3.140" of a balance is -3.14. A sign with blanks after
//   a word or digit ("x+ 6"), or with no digits after it, is no sign.
//   "2024-01-02" is three numbers: 2024, -1 and -2.
// - A name is a word (a letter or _ first, then letters, digits and _)
//   followed, after optional blanks, by = or :, then optional blanks and
//   the number. The digits of a name are not a number ("T1: 21.5" holds
//   one); in other words they are ("V12.5" is 12.5).
// - A unit is a word of at most 8 letters, % and / right after the number
//   or after blanks, ending at the end, a blank, TAB , ; or ). A word that
//   is the name of the next pair is no unit ("T=21.5 RH=40" has none).
// - A checksum "*" and two hexadecimal digits at the very end (NMEA
//   sentences) is not a number.
class NumberReader {
 public:
  explicit NumberReader(std::string_view text, NumberFormat format = NumberFormat());
  // The next number; false when there is none left.
  bool Next(ReadNumber* number);

 private:
  std::string_view text_;
  NumberFormat format_;
  size_t at_ = 0;
  size_t end_ = 0;  // the text's end, less a trailing checksum
};

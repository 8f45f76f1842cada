#pragma once
// Finds the decimal numbers in a reading's data text: each one is a value
// of its own series. Pure: no locale, no allocation.

#include <cstddef>
#include <string_view>

struct FoundNumber {
  double value = 0;
  // False when the number is too large (or too small) for a double: it
  // still takes its place among the numbers, but has nothing to draw.
  bool usable = false;
};

// Scans text from the left for numbers: an optional sign directly before a
// digit (or before a point and a digit: ".5", "-.5"), digits, optionally a
// point and more digits, optionally e or E with
// an optional sign and digits (an exponent letter without digits is not
// part of the number). "ST,GS,+0012.345,g" holds one number, "T=21.5 H=45"
// two, "2024-01-02" three (2024, -1, -2). Passes over the first skip
// numbers, then stores at most max numbers in out and returns how many it
// stored.
size_t ScanNumbers(std::string_view text, size_t skip, FoundNumber* out, size_t max);

#pragma once
// How each INI key turns its value into a setting.

#include <cstdint>
#include <string>

// "TRUE" or "YES" in any case switch a flag on; other values leave it alone.
bool SwitchesFlagOn(const std::string& value);
// Hours between log switches: whole, positive, at most 24.
int8_t SwitchHoursFromValue(const std::string& value);
// TAB, COMMA, COLLON, a count of spaces, or the empty text.
std::string DelimiterFromValue(const std::string& value);
// Only the first character counts: 1 LF, 2 CR, anything else CR LF.
std::string EolFromValue(const std::string& value);
// escape, ctlx, or a printable key code; 0 stays 0, anything else is Escape.
int8_t ExitKeyFromValue(const std::string& value);
// A leading %NAME% is replaced by the environment variable's value.
std::string ExpandFileTemplate(const std::string& value);

// A run of spaces longer than this is no use as a delimiter and could
// exhaust memory (1E300), so larger counts give this many.
constexpr int64_t kMaxDelimiterSpaces = 255;

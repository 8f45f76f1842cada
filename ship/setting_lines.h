#pragma once
// The lines of the shipper's "key = value" files (its settings and its
// credentials): blank lines and lines starting with # are skipped, key and
// value are trimmed of blanks, TABs and a CR. Pure: text in, lines out; what
// a key means is the caller's.

#include <string>
#include <vector>

struct SettingLine {
  int number = 0;           // 1 for the file's first line
  bool has_equals = false;  // false: no '=' (key and value are then empty)
  std::string key;
  std::string value;
  std::string text;  // the whole line, trimmed
};

std::vector<SettingLine> SettingLines(const std::string& text);

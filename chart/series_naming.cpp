// Series names from CSV headers, pairs and positions.

#include "chart/series_naming.h"

#include <algorithm>

namespace {

// Decides which series each number of a record belongs to. A record is first tried as a header, as
// long as no number has been read; otherwise it is cut into columns under a known header, or read
// number by number without one. Each number then goes through Add to SeriesFor, which finds its
// series by selector or, without selectors, by name or position, creating it when new. Series
// indexes stay fixed once given out, and names and units are filled in as records supply them, so
// records must be read in log order.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Strips blanks and quotes in any mix, so a quoted column with blanks inside its quotes is reduced
// to the bare name.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '"')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '"')) text.remove_suffix(1);
  return text;
}

// A column of a header: a word first, no pair, and no digit that would
// start a number ("T1" and "temp (C)" are names, "temp:21.5" is none).
bool IsHeaderName(std::string_view column) {
  if (column.empty() || !(IsLetter(column[0]) || column[0] == '_')) return false;
  for (size_t i = 0; i < column.size(); ++i) {
    char c = column[i];
    if (c == '=' || c == ':') return false;
    bool digit = c >= '0' && c <= '9';
    char before = i > 0 ? column[i - 1] : ' ';
    bool in_word = IsLetter(before) || before == '_' || (before >= '0' && before <= '9');
    // A digit must continue a word: "temp2" passes, "temp 2" does not.
    if (digit && !in_word) return false;
  }
  return true;
}

std::string PositionName(size_t position) { return "field " + std::to_string(position); }

// Calls on_column(position, text) for each column of data cut at separator.
// With a decimal comma a comma between digits is no separator.
template <typename OnColumn>
void ForEachColumn(std::string_view data, char separator, bool decimal_comma, OnColumn&& on_column) {
  size_t start = 0;
  size_t position = 1;
  // Runs one step past the end so that the last column is reported too. Empty columns are reported
  // and counted: "a;;b" has b at position 3.
  for (size_t i = 0; i <= data.size(); ++i) {
    if (i < data.size()) {
      if (data[i] != separator) continue;
      bool between_digits = i > 0 && i + 1 < data.size() && data[i - 1] >= '0' &&
                            data[i - 1] <= '9' && data[i + 1] >= '0' && data[i + 1] <= '9';
      // With a decimal comma "1,5,x" is cut into "1,5" and "x": only the first comma stands
      // between digits.
      if (separator == ',' && decimal_comma && between_digits) continue;
    }
    on_column(position++, data.substr(start, i - start));
    start = i + 1;
  }
}

}  // namespace

// Empty items are dropped and blanks inside an item kept: "T, ,3" gives "T" and "3".
std::vector<std::string> FieldSelectors(std::string_view list) {
  std::vector<std::string> selectors;
  size_t start = 0;
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i < list.size() && list[i] != ',') continue;
    std::string_view item = list.substr(start, i - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (!item.empty()) selectors.emplace_back(item);
    start = i + 1;
  }
  return selectors;
}

bool SelectorPosition(std::string_view selector, size_t* position) {
  // Seven digits at most keep the sum far from overflow. Longer numbers, like 0 below, are no
  // position, so the constructor takes them as names.
  if (selector.empty() || selector.size() > 7) return false;
  size_t n = 0;
  for (char c : selector) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  if (n == 0) return false;
  *position = n;
  return true;
}

// Builds parallel vectors: entry i of the selectors, positions, series and named flags all
// describe the same series, so the index of a selector is its series index. Position 0 marks a
// selector that matches by name.
SeriesNamer::SeriesNamer(NumberFormat format, std::vector<std::string> selectors)
    : format_(format), selectors_(std::move(selectors)) {
  if (selectors_.size() > kMaxSeries) selectors_.resize(kMaxSeries);
  for (const std::string& selector : selectors_) {
    size_t position = 0;
    bool by_position = SelectorPosition(selector, &position);
    selector_positions_.push_back(by_position ? position : 0);
    series_.push_back({by_position ? PositionName(position) : selector, std::string()});
    named_.push_back(false);
  }
}

bool SeriesNamer::TakeHeader(std::string_view data) {
  char separator = 0;
  // The order matters: a line with both TAB and commas is cut at the TABs, so commas stay inside
  // the names.
  for (char candidate : {'\t', ';', ','}) {
    if (data.find(candidate) != std::string_view::npos) {
      separator = candidate;
      break;
    }
  }
  if (separator == 0) return false;
  std::vector<std::string> names;
  bool all_names = true;
  ForEachColumn(data, separator, false, [&](size_t, std::string_view column) {
    column = Trimmed(column);
    if (!IsHeaderName(column)) all_names = false;
    names.emplace_back(column);
  });
  // One column that is no name, even an empty one, rejects the whole line; header_ and separator_
  // are set only on success.
  if (!all_names || names.size() < 2) return false;
  header_ = std::move(names);
  separator_ = separator;
  return true;
}

// With selectors the set of series is fixed and the first matching selector wins; false means that
// the number was not asked for. Without them an unknown key opens a new series until kMaxSeries is
// reached, after which false means no room.
bool SeriesNamer::SeriesFor(size_t position, std::string_view name, std::string_view unit,
                            size_t* index) {
  if (!selectors_.empty()) {
    for (size_t i = 0; i < selectors_.size(); ++i) {
      bool match = selector_positions_[i] != 0 ? selector_positions_[i] == position
                                               : !name.empty() && SameSeriesName(selectors_[i], name);
      if (!match) continue;
      // The first name met replaces the provisional one, once: selector "2" starts as "field 2"
      // and becomes "RH" when the data names it so.
      if (!named_[i] && !name.empty()) {
        series_[i].name = std::string(name);
        named_[i] = true;
      }
      if (series_[i].unit.empty() && !unit.empty()) series_[i].unit = std::string(unit);
      *index = i;
      return true;
    }
    return false;
  }
  std::string_view key = name;
  // Declared out here because key may view it until the end of the function.
  std::string position_key;
  if (key.empty()) {
    position_key = PositionName(position);
    key = position_key;
  }
  for (size_t i = 0; i < keys_.size(); ++i) {
    // Keys are compared exactly, unlike selectors: "T" and "t" are two series here.
    if (keys_[i] != key) continue;
    if (series_[i].unit.empty() && !unit.empty()) series_[i].unit = std::string(unit);
    *index = i;
    return true;
  }
  if (series_.size() >= kMaxSeries) return false;
  keys_.emplace_back(key);
  series_.push_back({std::string(key), std::string(unit)});
  *index = series_.size() - 1;
  return true;
}

void SeriesNamer::Add(RecordValues* values, size_t position, std::string_view name,
                      const ReadNumber& number) {
  any_reading_ = true;
  // Counted before the series is looked up, so numbers of series that are not selected count too.
  if (!number.usable) ++values->unusable;
  size_t index = 0;
  if (!SeriesFor(position, name, number.unit, &index)) {
    // With selectors a refused number is simply one not selected, so only the automatic mode
    // reports more series.
    if (selectors_.empty()) values->more_series = true;
    return;
  }
  // A series takes one value a record: the first.
  for (size_t i = 0; i < values->count; ++i) {
    if (values->values[i].series == index) return;
  }
  if (values->count >= kMaxSeries) return;
  // An unusable number is stored as well and takes the record's place for its series, so a later
  // number of that series does not stand in for it.
  values->values[values->count++] = {index, number.value, number.usable};
}

RecordValues SeriesNamer::Read(std::string_view data) {
  RecordValues values;
  if (!any_reading_ && header_.empty() && TakeHeader(data)) {
    values.header = true;
    return values;
  }
  if (!header_.empty()) {
    // Position means the column here, so an empty column shifts nothing: under T;P;RH the record
    // "21.5;;40" gives 40 to RH. Only the first number of a column counts.
    ForEachColumn(data, separator_, format_.decimal_comma, [&](size_t position, std::string_view column) {
      NumberReader reader(column, format_);
      ReadNumber number;
      if (!reader.Next(&number)) return;
      // Columns beyond the header fall back on the name written before the number, or on their
      // position if there is none.
      std::string_view name = position <= header_.size() ? std::string_view(header_[position - 1])
                                                         : number.name;
      Add(&values, position, name, number);
    });
  } else {
    NumberReader reader(data, format_);
    ReadNumber number;
    // Without a header, position counts the numbers themselves, so a missing one moves those after
    // it forward by one.
    for (size_t position = 1; reader.Next(&number); ++position) {
      Add(&values, position, number.name, number);
    }
  }
  return values;
}

// Ignores case for ASCII letters only; other bytes, such as those of UTF-8 characters, must match
// exactly.
bool SameSeriesName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Log bytes of any kind through the chart's reading: the line splitter gives
// the same lines however the bytes are cut into pieces, every line reads as
// a record or a closing line without reading past it, its numbers are read
// within the line and given a series within the limit, and the page text of
// any bytes can neither end a script nor add markup.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "chart/page_text.h"
#include "chart/record_reader.h"
#include "chart/series_naming.h"

namespace {

std::vector<std::string> Lines(std::string_view data, size_t cut) {
  std::vector<std::string> lines;
  LineSplitter splitter;
  auto keep = [&lines](std::string_view line) { lines.emplace_back(line); };
  splitter.Feed(data.substr(0, cut), keep);
  splitter.Feed(data.substr(cut), keep);
  if (!splitter.Rest().empty()) lines.emplace_back(splitter.Rest());
  return lines;
}

void CheckRecord(std::string_view line, std::string_view delimiter, SeriesNamer* namer) {
  const RecordLine record = ReadRecordLine(line, delimiter);
  if (record.kind == LineKind::RunEnd && !record.dated) std::abort();
  if (record.kind == LineKind::RunEnd) return;
  const char* begin = line.data();
  if (record.data.data() < begin || record.data.data() + record.data.size() > begin + line.size()) {
    std::abort();
  }
  NumberReader reader(record.data, NumberFormat{line.size() % 2 == 0});
  ReadNumber number;
  size_t numbers = 0;
  while (reader.Next(&number)) {
    if (++numbers > record.data.size()) std::abort();  // every number takes a character
    if (!number.usable && number.value != 0) std::abort();
  }
  const RecordValues values = namer->Read(record.data);
  if (values.count > kMaxSeries || namer->Series().size() > kMaxSeries) std::abort();
  for (size_t i = 0; i < values.count; ++i) {
    if (values.values[i].series >= namer->Series().size()) std::abort();
  }
}

void CheckPageText(std::string_view text) {
  const std::string html = HtmlText(text);
  const std::string json = JsonString(text);
  for (char c : html) {
    if (c == '<' || c == '>' || c == '"' || c == '\'' || static_cast<unsigned char>(c) > 126) std::abort();
  }
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') std::abort();
  for (size_t i = 1; i + 1 < json.size(); ++i) {
    const char c = json[i];
    if (c == '<' || c == '>' || c == '&' || static_cast<unsigned char>(c) > 126 ||
        static_cast<unsigned char>(c) < 32) {
      std::abort();
    }
    // A quote inside is always escaped, so the literal cannot end early.
    if (c == '"' && json[i - 1] != '\\') std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 2) return 0;
  // The first byte picks the delimiter and the field, the second where the
  // bytes are cut into two pieces.
  static const char* const kDelimiters[] = {"\t", ", ", ": ", "", "   "};
  const std::string_view delimiter = kDelimiters[bytes[0] % 5];
  // Selections by position and by name, or none.
  static const char* const kFields[] = {"", "2", "temp,1", "3,x"};
  SeriesNamer namer(NumberFormat{bytes[0] % 2 == 0}, FieldSelectors(kFields[(bytes[0] / 5) % 4]));
  const std::string_view data(reinterpret_cast<const char*>(bytes + 2), size - 2);
  const size_t cut = data.empty() ? 0 : bytes[1] % (data.size() + 1);

  const std::vector<std::string> whole = Lines(data, data.size());
  if (Lines(data, cut) != whole) std::abort();
  for (const std::string& line : whole) {
    if (line.empty() || line.find_first_of("\r\n") != std::string::npos) std::abort();
    CheckRecord(line, delimiter, &namer);
  }
  CheckPageText(data);
  return 0;
}

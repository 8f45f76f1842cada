// Assembles the page from the embedded library, the page script and the data.

#include "chart/chart_page.h"

#include <cstddef>

#include "chart/page_text.h"
#include "chart/wall_clock.h"

// Generated at build time from the library files and page_script.js.
extern const char kDygraphScript[];
extern const size_t kDygraphScriptSize;
extern const char kDygraphStyle[];
extern const size_t kDygraphStyleSize;
extern const char kDygraphLicence[];
extern const size_t kDygraphLicenceSize;
extern const char kPageScript[];
extern const size_t kPageScriptSize;

namespace {

constexpr const char* kPageStyle =
    "html,body{margin:0;height:100%;font:14px sans-serif;color:#222}"
    "body{display:flex;flex-direction:column}"
    "header{padding:6px 12px 0}"
    "h1{font-size:16px;margin:0 0 2px}"
    "header p{margin:0 0 2px;color:#555}"
    "#series label{margin-right:12px;white-space:nowrap}"
    "#chart{flex:1;min-height:260px;margin:4px 12px 8px}"
    "#tip{position:fixed;pointer-events:none;background:#fff;border:1px solid #999;"
    "padding:2px 6px;font-size:12px;z-index:20}"
    ".dygraph-legend{background:rgba(255,255,255,0.9)}";

std::string Plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Summary(const ChartTable& table, const PageSource& source) {
  std::string s = Plural(table.records, "record", "records");
  s += " in " + Plural(source.files.size(), "file", "files");
  if (!source.files.empty()) {
    s += " (" + source.files.front();
    if (source.files.size() > 1) {
      s += source.files.size() > 2 ? " to " : ", ";
      s += source.files.back();
    }
    s += ")";
  }
  s += ", " + Plural(table.run_ends.size(), "run end", "run ends");
  s += ", " + Plural(table.series, "series", "series");
  if (table.without_value > 0) {
    s += "; " + Plural(table.without_value, "record", "records") + " without a number skipped";
  }
  if (table.cut_lines > 0) {
    s += "; " + Plural(table.cut_lines, "unfinished last line", "unfinished last lines") +
         " skipped";
  }
  if (table.more_numbers > 0) {
    s += "; " + Plural(table.more_numbers, "record", "records") + " with more than " +
         std::to_string(kMaxSeries) + " numbers (only the first " + std::to_string(kMaxSeries) +
         " drawn)";
  }
  if (!table.time_axis && table.undated > 0) {
    s += "; x axis: record number (" + Plural(table.undated, "reading", "readings") +
         " without date and time)";
  }
  if (table.reduced) {
    s += "; drawn from " + std::to_string(table.Rows()) +
         " rows that keep each pixel's first, lowest, highest and last value";
  }
  return s;
}

std::string DataJson(const ChartTable& table, const PageSource& source) {
  std::string out = "{\"title\":" + JsonString(PageTitle(table, source));
  out += ",\"timeAxis\":";
  out += table.time_axis ? "true" : "false";
  out += ",\"labels\":[" + JsonString(table.time_axis ? "Time" : "Record");
  for (size_t s = 0; s < table.series; ++s) {
    const SeriesInfo& info = table.series_info[s];
    out += "," + JsonString(info.unit.empty() ? info.name : info.name + " (" + info.unit + ")");
  }
  out += "],\"readings\":" + std::to_string(table.readings);
  out += ",\"runEnds\":[";
  for (size_t i = 0; i < table.run_ends.size(); ++i) {
    const RunEndMark& end = table.run_ends[i];
    if (i > 0) out += ',';
    out += "[" + JsonNumber(end.x) + "," + std::to_string(end.exit_code) + "," +
           JsonString(WallClockText(end.seconds)) + "]";
  }
  out += "],\"rows\":[";
  for (size_t row = 0; row < table.Rows(); ++row) {
    if (row > 0) out += ',';
    out += '[';
    out += JsonNumber(table.x[row]);
    for (size_t s = 0; s < table.series; ++s) {
      out += ',';
      out += JsonNumber(table.Value(row, s));
    }
    out += ']';
    // A line break now and then keeps the page readable in a text editor.
    if (row % 16 == 15) out += '\n';
  }
  out += "],\"gaps\":[";
  bool first = true;
  for (size_t row = 0; row < table.Rows(); ++row) {
    if (!table.gap[row]) continue;
    if (!first) out += ',';
    first = false;
    out += std::to_string(row);
  }
  out += "]}";
  return out;
}

// The licence inside an HTML comment: nothing in it may close the comment.
std::string LicenceComment() {
  std::string text(kDygraphLicence, kDygraphLicenceSize);
  for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at)) {
    text.replace(at, 2, "- -");
  }
  return "<!--\nThis page contains dygraphs, the chart library, under its licence:\n\n" + text +
         "\n-->\n";
}

}  // namespace

std::string PageTitle(const ChartTable& table, const PageSource& source) {
  std::string title = source.name + ": ";
  if (table.has_time) {
    title += WallClockText(table.first_seconds) + " to " + WallClockText(table.last_seconds) + ", ";
  }
  title += Plural(table.records, "record", "records");
  return title;
}

std::string ChartPage(const ChartTable& table, const PageSource& source) {
  const std::string title = HtmlText(PageTitle(table, source));
  std::string page;
  page.reserve(kDygraphScriptSize + kDygraphStyleSize + kPageScriptSize + 64 * table.Rows() + 8192);
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // The page loads nothing: inline script and style only, images from data.
  page += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
          "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width\">\n";
  page += "<meta name=\"generator\" content=\"ZendrelChart\">\n";
  page += "<title>" + title + "</title>\n";
  page += LicenceComment();
  page += "<style>\n";
  page.append(kDygraphStyle, kDygraphStyleSize);
  page += "\n</style>\n<style>";
  page += kPageStyle;
  page += "</style>\n</head>\n<body data-state=\"loading\">\n<header>\n<h1>" + title + "</h1>\n";
  page += "<p id=\"summary\">" + HtmlText(Summary(table, source)) + "</p>\n";
  page += "<p id=\"series\"></p>\n";
  page += "<p id=\"help\">Drag to zoom, Shift+drag to pan, double-click to show all. "
          "Dashed lines: the end of a run (point at one for its exit code).</p>\n";
  page += "</header>\n<div id=\"chart\"></div>\n<div id=\"tip\" hidden></div>\n";
  page += "<noscript><p>The chart needs JavaScript.</p></noscript>\n";
  page += "<script id=\"chart-data\" type=\"application/json\">";
  page += DataJson(table, source);
  page += "</script>\n<script>\n";
  page.append(kDygraphScript, kDygraphScriptSize);
  page += "\n</script>\n<script>\n";
  page.append(kPageScript, kPageScriptSize);
  page += "\n</script>\n</body>\n</html>\n";
  return page;
}

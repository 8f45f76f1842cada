// Assembles the page from the embedded library, the page script and the
// data block; the same rows as CSV.

#include "chart/chart_page.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "chart/page_text.h"
#include "chart/wall_clock.h"

// Generated at build time from the library files and page_script.js.
extern const char kDygraphScript[];
// The arrays are declared without a length, so sizeof cannot give it here; each size goes with its
// array wherever the text is appended.
extern const size_t kDygraphScriptSize;
extern const char kDygraphStyle[];
extern const size_t kDygraphStyleSize;
extern const char kDygraphLicence[];
extern const size_t kDygraphLicenceSize;
extern const char kPageScript[];
extern const size_t kPageScriptSize;

namespace {

// The ids are those of the elements ChartPageWith writes, so a changed id must be changed in both.
constexpr const char* kPageStyle =
    "html,body{margin:0;height:100%;overflow:hidden;font:14px sans-serif;color:#222}"
    "body{display:flex;flex-direction:column}"
    "header{padding:6px 12px 0;flex:none}"
    "h1{font-size:16px;margin:0 0 2px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}"
    "header p{margin:0 0 2px;color:#555}"
    "main{flex:1;min-height:0;display:flex;padding:4px 12px 8px;gap:12px}"
    "#chart{flex:1;min-width:0;min-height:200px}"
    "#side{flex:none;width:230px;overflow:auto;font-size:13px}"
    "#series label{display:block;margin:2px 0;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}"
    "#series .swatch{display:inline-block;width:14px;height:4px;margin:0 6px 3px 4px;vertical-align:middle}"
    "#series .axis{color:#777}"
    "#readout{margin-top:8px;min-height:3em;white-space:pre-line}"
    "#help{color:#777;margin-top:8px}"
    // A tick label on one line: one too wide for its place shows as clipped.
    ".dygraph-axis-label{white-space:nowrap}"
    "#tip{position:fixed;pointer-events:none;background:#fff;border:1px solid #999;"
    "padding:2px 6px;font-size:12px;z-index:20}";

std::string Plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string SeriesLabel(const SeriesInfo& info) {
  return info.unit.empty() ? info.name : info.name + " (" + info.unit + ")";
}

// The time as logged, with the fraction of the second when it has one.
std::string LoggedTime(double x) {
  // Rounding down keeps the fraction at 0 or more, also for times before 1970. An x of 10.25 gives
  // second 10 and 250 thousandths, written .250; a whole second gets no fraction.
  double second = std::floor(x);
  std::string text = WallClockText(static_cast<int64_t>(second));
  int millis = static_cast<int>(std::lround((x - second) * 1000));
  if (millis > 0 && millis < 1000) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", millis);
    text += fraction;
  }
  return text;
}

// The licence inside an HTML comment: nothing in it may close the comment.
std::string LicenceComment() {
  std::string text(kDygraphLicence, kDygraphLicenceSize);
  // The search goes on from the replaced place and not behind it, since a new pair can begin
  // there: "---" becomes "- --" and then "- - -".
  for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at)) {
    text.replace(at, 2, "- -");
  }
  return "<!--\nThis page contains dygraphs, the chart library, under its licence:\n\n" + text +
         "\n-->\n";
}

}  // namespace

std::string PageTitle(const ChartTable& table, const PageSource& source) {
  std::string title = source.name + ": ";
  // The range hangs on has_time and not on time_axis, so it can stand in the title while the x
  // axis counts records.
  if (table.has_time) {
    title += WallClockText(table.first_seconds) + " to " + WallClockText(table.last_seconds) + ", ";
  }
  title += Plural(table.records, "record", "records");
  return title;
}

// Records, files, run ends and series are always named; each later part is added only when its
// count or flag calls for it, so a log without oddities has a short line.
std::string PageSummary(const ChartTable& table, const PageSource& source) {
  std::string s = Plural(table.records, "record", "records");
  s += " in " + Plural(source.files.size(), "file", "files");
  if (!source.files.empty()) {
    s += " (" + source.files.front();
    if (source.files.size() > 1) {
      // One file stands alone, two read as "a.log, b.log", three or more as "a.log to c.log", the
      // first and last of the list.
      s += source.files.size() > 2 ? " to " : ", ";
      s += source.files.back();
    }
    s += ")";
  }
  s += ", " + Plural(table.run_ends_seen, "run end", "run ends");
  if (table.run_ends_seen > table.run_ends.size()) {
    s += " (" + std::to_string(table.run_ends.size()) + " marked, the last among them)";
  }
  s += ", " + Plural(table.series, "series", "series");
  if (table.header_lines > 0) s += "; names from a header line";
  if (table.without_value > 0) {
    s += "; " + Plural(table.without_value, "record", "records") + " without a number skipped";
  }
  if (table.not_matching > 0) {
    s += "; " + Plural(table.not_matching, "record", "records") + " without the text to match skipped";
  }
  if (table.outside_range > 0) {
    s += "; " + Plural(table.outside_range, "record", "records") + " outside the time range skipped";
  }
  if (table.unusable > 0) {
    s += "; " + Plural(table.unusable, "number", "numbers") +
         " too large or too small to draw (reading errors)";
  }
  if (table.cut_lines > 0) {
    s += "; " + Plural(table.cut_lines, "unfinished last line", "unfinished last lines") +
         " skipped";
  }
  if (table.more_numbers > 0) {
    s += "; " + Plural(table.more_numbers, "record", "records") + " with more than " +
         std::to_string(kMaxSeries) + " series (only the first " + std::to_string(kMaxSeries) +
         " drawn)";
  }
  // Undated readings are mentioned only when x is the record number, as the reason for that axis.
  if (!table.time_axis && table.undated > 0) {
    s += "; x axis: record number (" + Plural(table.undated, "reading", "readings") +
         " without date and time)";
  }
  if (table.pauses > 0) {
    char limit[32];
    // Three significant digits: 12.345 reads 12.3, and 1234 reads 1.23e+03.
    std::snprintf(limit, sizeof limit, "%.3g", table.pause_limit);
    s += "; " + Plural(table.pauses, "pause", "pauses") + " of more than " + limit +
         " s between readings broken";
  }
  if (table.reduced) {
    s += "; drawn from " + std::to_string(table.Rows()) +
         " rows that keep each pixel's first, lowest, highest and last value";
  }
  return s;
}

// Writes the object piece by piece in a fixed order, with texts through JsonString and x and
// values through JsonNumber. The series list and the values in each row follow the same order, so
// a value's place alone tells its series; no row may leave one out.
std::string ChartDataJson(const ChartTable& table, const std::string& title,
                          const std::string& summary, const std::vector<int>& axes) {
  std::string out = "{\"title\":" + JsonString(title);
  out += ",\"summary\":" + JsonString(summary);
  out += ",\"x\":";
  out += table.time_axis ? "\"time\"" : "\"record\"";
  out += ",\"readings\":" + std::to_string(table.readings);
  out += ",\"series\":[";
  for (size_t s = 0; s < table.series; ++s) {
    const SeriesInfo& info = table.series_info[s];
    if (s > 0) out += ',';
    // With fewer axes than series, the rest go on the left axis.
    out += "{\"name\":" + JsonString(info.name) + ",\"unit\":" + JsonString(info.unit) +
           ",\"axis\":" + std::to_string(s < axes.size() ? axes[s] : 1) + "}";
  }
  out += "],\"run_ends\":[";
  for (size_t i = 0; i < table.run_ends.size(); ++i) {
    const RunEndMark& end = table.run_ends[i];
    if (i > 0) out += ',';
    out += "{\"x\":" + JsonNumber(end.x) + ",\"code\":" + std::to_string(end.exit_code) +
           ",\"time\":" + JsonString(WallClockText(end.seconds)) + "}";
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
  out += "]}";
  return out;
}

// Builds the page around a finished data block. title_text is plain text and is escaped here, but
// data_json goes in as it is: it must be valid JSON and hold nothing that closes a script element,
// which would end the block early.
std::string ChartPageWith(const std::string& title_text, const std::string& data_json) {
  const std::string title = HtmlText(title_text);
  std::string page;
  // An estimate that saves copying while the page is put together; the 8192 bytes are for the
  // title, markup, page style and licence, and the string grows further if they need more.
  page.reserve(kDygraphScriptSize + kDygraphStyleSize + kPageScriptSize + data_json.size() + 8192);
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
  page += "</style>\n</head>\n<body data-state=\"loading\">\n<header>\n<h1 id=\"title\">" + title +
          "</h1>\n";
  // The summary text travels in the data block, so its paragraph starts empty.
  page += "<p id=\"summary\"></p>\n</header>\n<main>\n<div id=\"chart\"></div>\n";
  page += "<aside id=\"side\">\n<div id=\"series\"></div>\n<div id=\"readout\"></div>\n";
  page += "<p id=\"help\">Drag to zoom, Shift+drag to pan, double-click to show all. "
          "Dashed lines: the end of a run (point at one for its exit code). A check box "
          "hides its series.</p>\n</aside>\n</main>\n<div id=\"tip\" hidden></div>\n";
  page += "<noscript><p>The chart needs JavaScript.</p></noscript>\n";
  // The type keeps the browser from running the block as a script. It stands before the scripts,
  // as do the elements above, because an inline script runs as soon as the parser reaches it and
  // finds only what came earlier.
  page += "<script type=\"application/json\" id=\"chart-data\">";
  page += data_json;
  page += "</script>\n<script>\n";
  // The library comes before the page script, which draws with it.
  page.append(kDygraphScript, kDygraphScriptSize);
  page += "\n</script>\n<script>\n";
  page.append(kPageScript, kPageScriptSize);
  page += "\n</script>\n</body>\n</html>\n";
  return page;
}

std::string ChartPage(const ChartTable& table, const PageSource& source, const std::vector<int>& axes) {
  // The title is made once, so the heading and the data block cannot differ.
  const std::string title = PageTitle(table, source);
  return ChartPageWith(title, ChartDataJson(table, title, PageSummary(table, source), axes));
}

// Writes the rows it is handed, so a reduced table gives only the kept rows. Each line has one
// cell for x and one per series, whatever is missing.
std::string ChartCsv(const ChartTable& table) {
  std::string out = table.time_axis ? "time" : "record";
  auto cell = [&out](const std::string& text) {
    // Quoted when it holds a separator, a quote or a line end.
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
      out += text;
      return;
    }
    out += '"';
    // A quote inside is doubled: Temp "A", C becomes "Temp ""A"", C".
    for (char c : text) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  };
  for (const SeriesInfo& info : table.series_info) {
    out += ',';
    cell(SeriesLabel(info));
  }
  out += "\r\n";
  for (size_t row = 0; row < table.Rows(); ++row) {
    // A break gets no x in the CSV: with two series its line is just two commas.
    if (!table.gap[row]) out += table.time_axis ? LoggedTime(table.x[row]) : JsonNumber(table.x[row]);
    for (size_t s = 0; s < table.series; ++s) {
      out += ',';
      double v = table.Value(row, s);
      if (!std::isnan(v)) out += JsonNumber(v);
    }
    out += "\r\n";
  }
  return out;
}

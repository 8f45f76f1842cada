// The offline page with the live script put in.

#include "live/live_page.h"

#include <cstddef>

#include "chart/row_reduction.h"
#include "chart/page_text.h"

// Generated at build time from page_script.js and live_script.js.
extern const char kPageScript[];
extern const size_t kPageScriptSize;
extern const char kLiveScript[];
extern const size_t kLiveScriptSize;

namespace {

constexpr const char* kOfflinePolicy = "default-src 'none';";
constexpr const char* kLivePolicy = "default-src 'none'; connect-src 'self';";

}  // namespace

std::string LivePage(const ChartTable& table, const PageSource& source,
                     const std::vector<int>& axes, const EventId& after) {
  std::string page = ChartPage(table, source, axes);
  const size_t policy = page.find(kOfflinePolicy);
  // The live script goes in just before the page script: it wraps the
  // chart library's constructor, so it sees the chart that the page script
  // makes.
  const size_t script = page.find(std::string(kPageScript, kPageScriptSize));
  const size_t script_tag = script == std::string::npos ? script : page.rfind("<script>", script);
  if (policy == std::string::npos || script_tag == std::string::npos || script_tag < policy) {
    return "";
  }
  std::string live = "<script id=\"live-config\" type=\"application/json\">{\"after\":" +
                     JsonString(EventIdText(after)) +
                     ",\"maxPoints\":" + std::to_string(kReductionThreshold) + "}</script>\n<script>\n";
  live.append(kLiveScript, kLiveScriptSize);
  live += "\n</script>\n";
  page.insert(script_tag, live);
  page.replace(policy, std::char_traits<char>::length(kOfflinePolicy), kLivePolicy);
  return page;
}

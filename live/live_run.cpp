// The live chart's run. Three kinds of threads: the follower's (reads the
// logs and publishes to the hub; it never waits for a browser), the server's
// pool (one thread per request; an event stream waits on the hub), and the
// signal thread, whose stop request ends both. The main thread runs the
// server's accept loop.

#include "live/live_run.h"

#include <atomic>
#include <memory>
#include <thread>

#include "chart/axis_choice.h"
#include "chart/chart_options.h"
#include "chart/chart_page.h"
#include "chart/chart_run.h"
#include "console/clock.h"
#include "console/error.h"
#include "console/mutex.h"
#include "console/thread_annotations.h"
#include "console/exit_status.h"
#include "console/runtime.h"
#include "files/file_lookup.h"
#include "files/file_table.h"
#include "follow/follower.h"
#include "follow/log_names.h"
#include "live/live_hub.h"
#include "live/live_options.h"
#include "live/live_page.h"
#include "live/live_reader.h"
#include "live/live_server.h"
#include "receiver/text_value.h"
#include "receiver/zendrel_Functions.h"
#include "receiver/zendrel_Globals.h"

namespace {

constexpr const char* kModule = "live_run";
constexpr const char* kEol = "\r\n";
// Records taken from the follower at a time: a long log is published in
// pieces, so pages see it grow while it is read.
constexpr size_t kPollRecords = 5000;
// The follower's wait when nothing changes: it returns early on a change.
constexpr unsigned kFollowWaitMs = 1000;

void PrintLine(const std::string& text) { FilePrint(0, text, true); }

int Fail(int code) {
  PrintLine("***ERROR*** exit, ExitCode: " + std::to_string(code));
  return code;
}

std::string LiveUsage() {
  std::string u;
  u += std::string("Usage: ZendrelChart --live [--port N] [--listen ADDR] [reading options] INI-file") + kEol;
  u += std::string("       ZendrelChart --live [--port N] [--listen ADDR] [reading options] -d DELIMITER LOG-file...") + kEol;
  u += std::string("Serves the chart of the receiver's logs to a browser and keeps it growing as") + kEol;
  u += std::string("the receiver writes, until Ctrl+C or SIGTERM. A log that does not exist yet") + kEol;
  u += std::string("is waited for.") + kEol;
  u += std::string("  --port N       the port to serve on (default: a free one)") + kEol;
  u += std::string("  --listen ADDR  the address to serve on (default 127.0.0.1, this machine only)") + kEol;
  u += std::string("  reading options: --field, --match, --decimal-comma, --axis2, --gap, --logs,") + kEol;
  u += std::string("                 as for the page") + kEol;
  u += std::string("                 (ZendrelChart --help)") + kEol;
  u += std::string("  /?, -h, --help  show this text") + kEol;
  if (!LiveServerBuilt()) {
    u += std::string("This build has no live chart: the HTTP library it needs is not packaged") + kEol;
    u += std::string("for Windows. Run ZendrelChart --live on Linux, or write pages.") + kEol;
  }
  return u;
}

struct Source {
  std::string file_template;
  int switch_hours = 0;
};

// What the stop request reaches; set while the server runs.
std::atomic<bool> g_stopping{false};
std::atomic<LiveServer*> g_server{nullptr};
std::atomic<LiveHub*> g_hub{nullptr};
// The follower is made again when a log is read anew: the lock keeps the
// stop request from waking one that is being replaced.
Mutex g_follower_mutex;
LogFollower* g_follower GUARDED_BY(g_follower_mutex) = nullptr;

void SetFollower(LogFollower* follower) {
  MutexLock lock(&g_follower_mutex);
  g_follower = follower;
}

bool OnStopRequest() {
  // A second request while the first one's end hangs takes the usual
  // hard end.
  if (g_stopping.exchange(true)) return false;
  {
    MutexLock lock(&g_follower_mutex);
    if (g_follower != nullptr) g_follower->Wake();
  }
  if (LiveHub* hub = g_hub.load()) hub->Stop();
  if (LiveServer* server = g_server.load()) server->Stop();
  return true;
}

class Follow {
 public:
  Follow(const std::vector<Source>& sources, const ChartSettings& settings, LiveHub* hub)
      : sources_(sources), settings_(settings), hub_(hub) {
    Begin();
  }

  // Reads what is there now; true when all of it was read.
  bool ReadAvailable() {
    std::vector<FollowEvent> events;
    bool more = follower_->Poll(&events, kPollRecords);
    bool restart = false;
    bool resync = false;
    hub_->Publish([&](LiveHistory* history, std::vector<LiveItem>* items) {
      for (const FollowEvent& event : events) {
        if (restart) break;
        switch (event.kind) {
          case FollowEvent::Kind::Record: {
            RecordPlace place;
            place.source = event.source;
            const int number = sequences_[static_cast<size_t>(event.source)].NumberOf(event.file);
            place.number = number < 0 ? 0 : number;
            place.offset = event.offset;
            LiveItem item;
            switch (reader_->Read(event.text, place, history, &item)) {
              case LiveReader::Result::Item:
                items->push_back(std::move(item));
                break;
              case LiveReader::Result::AxisChanged:
                resync = true;
                break;
              case LiveReader::Result::Nothing:
                break;
            }
            break;
          }
          case FollowEvent::Kind::Restarted:
            PrintLine("Log file " + event.text + ", read again from its start: " + event.file);
            restart = true;
            break;
          case FollowEvent::Kind::Vanished:
            PrintLine("Log file gone: " + event.file);
            break;
          case FollowEvent::Kind::ReadFailed:
            PrintLine("***Error*** reading file: " + event.file);
            PrintLine("Error reported was: " + std::to_string(event.error));
            break;
        }
      }
    });
    // The pages drew times; from now on they draw record numbers.
    if (resync) hub_->Resync();
    if (restart) {
      // What was drawn from the old file is no longer in any log: every
      // file is read again and every page starts again.
      hub_->Restart();
      Begin();
      return false;
    }
    return !more;
  }

  void Wait() { follower_->Wait(kFollowWaitMs); }

 private:
  void Begin() {
    SetFollower(nullptr);
    follower_ = std::make_unique<LogFollower>();
    sequences_.clear();
    for (const Source& source : sources_) {
      follower_->AddSource(source.file_template, source.switch_hours);
      sequences_.emplace_back(source.file_template, source.switch_hours);
    }
    reader_ = std::make_unique<LiveReader>(settings_);
    SetFollower(follower_.get());
  }

  std::vector<Source> sources_;
  ChartSettings settings_;
  LiveHub* hub_;
  std::unique_ptr<LogFollower> follower_;
  std::vector<LogSequence> sequences_;
  std::unique_ptr<LiveReader> reader_;
};

std::string UrlHost(const std::string& address) {
  if (address == "0.0.0.0") return "127.0.0.1";
  if (address == "::") return "[::1]";
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

}  // namespace

int LiveRun(const std::vector<std::string>& arguments) {
  ErrorScope scope(kModule, "LiveRun");
  LiveOptions options = ParseLiveArguments(
      std::vector<std::string>(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end()));
  if (options.chart.help) {
    FilePrint(0, ChartHeader() + LiveUsage(), false);
    return kExitSuccess;
  }
  if (!options.chart.error.empty()) {
    FilePrint(0, LiveUsage(), false);
    PrintLine("*** FATAL ERROR ****: " + options.chart.error);
    return Fail(kExitChartUsage);
  }

  PageSource page_source;
  std::vector<Source> sources;
  ChartSettings settings;
  settings.delimiter = options.chart.delimiter;
  settings.format.decimal_comma = options.chart.decimal_comma;
  settings.selectors = options.chart.fields;
  settings.match = options.chart.match;
  settings.pause = options.chart.gap;
  if (options.chart.logs_given) {
    for (const std::string& log : options.chart.logs) sources.push_back({log, 0});
    page_source.name = options.chart.logs.front();
    page_source.files = options.chart.logs;
  } else {
    const std::string ini = TrimSpaces(options.chart.ini);
    const int status = ReadChartSettings(ini);
    if (status != 0) return status;
    if (!Globals.LogToFile) {
      PrintLine("***Error*** no log file: " + options.chart.ini + " has no FILESTR");
      return Fail(kExitChartNoLogs);
    }
    const std::string folder = options.chart.logs_folder.empty()
                                   ? FolderOf(ini)
                                   : options.chart.logs_folder +
                                         (options.chart.logs_folder.back() == '/' ||
                                                  options.chart.logs_folder.back() == '\\'
                                              ? ""
                                              : "/");
    const std::string file_template = LogTemplateFor(Globals.FileStr, Globals.SwitchHrs, folder);
    sources.push_back({file_template, Globals.SwitchHrs});
    settings.delimiter = Globals.Delimiter;
    settings.format.decimal_comma = options.chart.decimal_comma || ChartIniDecimalComma(ini);
    page_source.name = options.chart.ini;
    page_source.files = {file_template};
  }

  LiveHub hub(kLiveRecentItems, kLiveMaxClients, settings);
  const std::vector<std::string> axis2 = options.chart.axis2;
  std::unique_ptr<LiveServer> server = NewLiveServer(&hub, [&hub, &page_source, &axis2] {
    std::string page;
    hub.WithHistory([&](const ChartTable& table, const EventId& after) {
      std::vector<std::string> names;
      for (const SeriesInfo& info : table.series_info) names.push_back(info.name);
      page = LivePage(table, page_source, ChooseAxes(table.low, table.high, names, axis2), after);
    });
    return page;
  });
  if (!server) {
    PrintLine("*** FATAL ERROR ****: this build of ZendrelChart has no live chart "
              "(it was built without an HTTP library)");
    return Fail(kExitChartUsage);
  }
  int port = 0;
  std::string why;
  if (!server->Bind(options.listen, options.port, &port, &why)) {
    PrintLine("***Error*** cannot serve on " + options.listen + " port " +
              std::to_string(options.port) + ": " + why);
    return Fail(kExitChartCannotServe);
  }

  g_hub.store(&hub);
  g_server.store(server.get());
  SetStopRequestHook(OnStopRequest);

  // Everything logged so far goes into the history before the first page
  // is served.
  Follow follow(sources, settings, &hub);
  while (!g_stopping.load() && !follow.ReadAvailable()) {
  }
  {
    bool empty = true;
    hub.WithHistory([&](const ChartTable& table, const EventId&) { empty = table.readings == 0; });
    if (empty) PrintLine("Waiting for readings in: " + sources.front().file_template);
  }

  std::atomic<bool> run_returned{false};
  LiveServer* serving = server.get();
  std::thread follower_thread([&follow, &run_returned, serving] {
    while (!g_stopping.load()) {
      if (follow.ReadAvailable()) follow.Wait();
    }
    // A stop that came just before the server began to accept found nothing
    // to stop: it is asked again until it has.
    while (!run_returned.load()) {
      serving->Stop();
      Pause(20);
    }
  });

  PrintLine("Live chart: http://" + UrlHost(options.listen) + ":" + std::to_string(port) + "/");
  const bool served = g_stopping.load() || server->Run();
  run_returned = true;
  OnStopRequest();
  follower_thread.join();
  SetStopRequestHook(nullptr);
  g_server.store(nullptr);
  g_hub.store(nullptr);
  SetFollower(nullptr);
  if (!served) {
    PrintLine("***Error*** the server stopped: cannot accept on port " + std::to_string(port));
    return Fail(kExitChartCannotServe);
  }
  PrintLine("Live chart stopped.");
  return kExitSuccess;
}

// The shipper's run: settings, sources, then the loop that reads records
// into the in-flight window, publishes them and moves the saved positions
// on as the broker acknowledges them.

#include "ship/ship_run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "chart/chart_options.h"
#include "chart/chart_run.h"
#include "console/clock.h"
#include "console/exit_status.h"
#include "files/disk.h"
#include "files/file_lookup.h"
#include "files/file_table.h"
#include "follow/follower.h"
#include "follow/log_names.h"
#include "receiver/text_value.h"
#include "receiver/zendrel_Functions.h"
#include "receiver/zendrel_Globals.h"
#include "ship/credentials.h"
#include "ship/in_flight.h"
#include "ship/mqtt_link.h"
#include "ship/payload.h"
#include "ship/position_file.h"
#include "ship/ship_config.h"

namespace {

// Reads log records and publishes them to an MQTT broker, remembering how far each file has been
// acknowledged. ShipRun merges options and settings, builds the sources and proves that the
// position file can be read and written before anything connects; Shipper then loops until the
// broker refuses it for good. Two positions matter: follower_ stands where reading has come to,
// while in_flight_ knows what is acknowledged, and only the latter is saved. After a new
// connection or a restart reading goes back to the acknowledged position, so a record may be
// published twice but is not passed over.
constexpr const char* kEol = "\r\n";
constexpr const char* kDefaultConfig = "/etc/zendrel/ship.conf";
// The position file is saved at most this often while records flow, and
// as soon as the shipper has caught up.
constexpr double kSaveSeconds = 1.0;
// How far the backlog is counted for a "behind by" line.
constexpr size_t kCountLimit = 1000000;
// The longest wait for a change: a state change line is never later.
constexpr unsigned kWaitMs = 1000;

void PrintLine(const std::string& text) { FilePrint(0, text, true); }

// Hands its code back, so a caller can print and return in one statement.
int Fail(int code, const std::string& line) {
  PrintLine("***Error*** " + line);
  PrintLine("***ERROR*** exit, ExitCode: " + std::to_string(code));
  return code;
}

std::string Usage() {
  std::string u;
  u += std::string("Usage: ZendrelShip [--config FILE] [--state FILE] [--credentials FILE] INI-file...") + kEol;
  u += std::string("       ZendrelShip [--config FILE] [--state FILE] [--credentials FILE] -d DELIMITER LOG-file...") + kEol;
  u += std::string("Publishes every record of the receivers' logs to an MQTT broker (QoS 1), and") + kEol;
  u += std::string("keeps in the position file how far the broker has acknowledged them, so that") + kEol;
  u += std::string("nothing is lost across outages and restarts.") + kEol;
  u += std::string("  --config FILE       the settings (default ") + kDefaultConfig + ")" + kEol;
  u += std::string("  --state FILE        the position file (else the settings' state)") + kEol;
  u += std::string("  --credentials FILE  user and password (else the settings' credentials)") + kEol;
  u += std::string("  -d DELIMITER        the logs' delimiter: TAB, COMMA, COLLON, a count, 0") + kEol;
  u += std::string("  --decimal-comma     a comma between digits is the decimal mark") + kEol;
  u += std::string("  /?, -h, --help      show this text") + kEol;
  return u;
}

struct ShipOptions {
  std::string config = kDefaultConfig;
  bool config_given = false;
  std::string state;
  std::string credentials;
  ChartOptions logs;
};

// Takes our own options out, the rest is read as ZendrelChart reads its
// command line (INI files, or -d and log names).
std::string ParseShipArguments(const std::vector<std::string>& arguments, ShipOptions* options) {
  std::vector<std::string> rest;
  // arguments[0] is the program's own name.
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--config" || a == "--state" || a == "--credentials") {
      if (i + 1 >= arguments.size()) return a + " needs a file name";
      const std::string& value = arguments[++i];
      if (a == "--config") {
        options->config = value;
        options->config_given = true;
      } else if (a == "--state") {
        options->state = value;
      } else {
        options->credentials = value;
      }
    } else if (a == "--") {
      // Our own options end here: the "--" and all that follows go to rest unread.
      rest.insert(rest.end(), arguments.begin() + static_cast<long>(i), arguments.end());
      break;
    } else {
      rest.push_back(a);
    }
  }
  // Every INI file stands alone on our command line: several receivers.
  std::vector<std::string> inis;
  bool dash_d = false;
  for (const std::string& a : rest) dash_d = dash_d || a == "-d";
  if (!dash_d && !rest.empty()) {
    for (const std::string& a : rest) {
      // Taken out first, because each remaining argument is parsed as a command line of its own
      // and this one names no INI file.
      if (a == "--decimal-comma") {
        options->logs.decimal_comma = true;
        continue;
      }
      ChartOptions one = ParseChartArguments({a});
      if (one.help) {
        options->logs.help = true;
        return "";
      }
      if (!one.error.empty()) return one.error;
      inis.push_back(one.ini);
    }
    if (inis.empty()) return "no INI file given";
    options->logs.ini = inis.front();
    // In this mode logs carries INI names, not log names; ShipRun tells the two apart by
    // logs_given.
    options->logs.logs = inis;  // the INI files, in order
    return "";
  }
  // Also reached with nothing left on the command line; the chart's parser then decides what that
  // means.
  options->logs = ParseChartArguments(rest);
  if (options->logs.help) return "";
  if (!options->logs.error.empty()) return options->logs.error;
  if (!options->logs.output.empty() || !options->logs.fields.empty()) {
    return "-o and --field are ZendrelChart's; the shipper sends every number";
  }
  return "";
}

// One for each INI file, or for each log name after -d. Shipper adds them to the follower in this
// order and Take uses an event's source number as the index, so the order must not change
// afterwards.
struct ShipSource {
  std::string name;  // the INI name of the topic and the identity
  std::string file_template;
  int switch_hours = 0;
  std::string delimiter;
  std::string topic;
  // The numbers' series, read in the records' order as the chart reads them.
  std::shared_ptr<SeriesNamer> namer;
};

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // Only the last extension goes: "/etc/press.v2.ini" gives "press.v2". A dot in front is part of
  // the name, so ".press" stays whole.
  size_t dot = base.rfind('.');
  return dot != std::string::npos && dot > 0 ? base.substr(0, dot) : base;
}

// An INI file through the receiver's own reader: the same keys, %NAME%
// expansion and line rules as the receiver's start-up.
int ReadIni(const std::string& given, ShipSource* source) {
  INITALIZEGLOBALS();
  const std::string ini = TrimSpaces(given);
  if (!FileExists(ini)) return Fail(kExitNoIniFile, "INI file not found: " + ini);
  std::string upper = UpperCased(ini);
  // An INI file called ? or help, in upper or lower case, goes in as "./?" or "./help": the same
  // file, but no longer that bare word on the command line.
  std::string name = upper == "?" || upper == "HELP" ? "./" + ini : ini;
  SetCommandLine({"ZendrelShip", name});
  ResetFileNameBuilder();
  // The reader leaves its results in Globals, which all INI files share, so what the source needs
  // is copied out below before the next file is read.
  if (READINIFILE() != 0) return Globals.ExitCode;  // it printed its lines
  if (!Globals.LogToFile) return Fail(kExitShipNoLogs, "no log file: " + ini + " has no FILESTR");
  source->name = BaseName(ini);
  source->file_template = LogTemplateFor(Globals.FileStr, Globals.SwitchHrs, FolderOf(ini));
  source->switch_hours = Globals.SwitchHrs;
  source->delimiter = Globals.Delimiter;
  return 0;
}

std::string ReadConfigFile(const std::string& name, std::string* text) {
  std::unique_ptr<DiskHandle> handle;
  int error = CurrentDisk()->Open(NativePath(name), DiskMode::Read, &handle);
  if (error != 0) {
    return "cannot open the settings file " + name + " (error " + std::to_string(error) + ")";
  }
  char buffer[4096];
  for (;;) {
    size_t got = 0;
    error = handle->Read(buffer, sizeof buffer, &got);
    if (error != 0) {
      return "cannot read the settings file " + name + " (error " + std::to_string(error) + ")";
    }
    if (got == 0) return "";
    text->append(buffer, got);
    // Tested after each block, so at most one block beyond 1 MiB is ever held.
    if (text->size() > 1024 * 1024) return "the settings file " + name + " is too long";
  }
}

std::string SystemHostName() {
  // The array is zeroed and its last byte held back, because gethostname need not end a name that
  // it had to cut.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

// Records not yet acknowledged, counted from the acknowledged positions.
size_t CountBacklog(const std::vector<ShipSource>& sources,
                    const std::vector<LogPosition>& positions, bool* more) {
  // A follower of its own, so counting does not move the one that feeds the broker.
  LogFollower counter;
  for (const ShipSource& s : sources) counter.AddSource(s.file_template, s.switch_hours);
  counter.StartAt(positions);
  size_t count = 0;
  std::vector<FollowEvent> events;
  bool waiting = true;
  // The limit is tested between batches, so the count can end a little above it. If the logs run
  // out in that same batch, waiting is false and the number is exact.
  while (waiting && count < kCountLimit) {
    events.clear();
    waiting = counter.Poll(&events, 10000);
    // Restarts, vanished files and read errors are events too, but no records.
    for (const FollowEvent& e : events) count += e.kind == FollowEvent::Kind::Record ? 1 : 0;
  }
  *more = waiting;
  return count;
}

// The generation is left out: the follower needs only file, offset and identity, and Take asks
// in_flight_ for the generation.
std::vector<LogPosition> FollowerPositions(const std::vector<ShippedPosition>& shipped) {
  std::vector<LogPosition> positions;
  for (const ShippedPosition& p : shipped) positions.push_back({p.file, p.offset, p.identity});
  return positions;
}

// Owns the reading, the window and the connection, and joins them in one loop. Step is the only
// place where records are read and acknowledgements taken, so in_flight_ changes only inside a
// pass.
class Shipper {
 public:
  Shipper(std::vector<ShipSource> sources, const ShipConfig& config, std::string host,
          std::string state, std::vector<ShippedPosition> positions, MqttLink::Settings link)
      : sources_(std::move(sources)),
        window_(static_cast<size_t>(config.inflight)),
        host_(std::move(host)),
        state_(std::move(state)),
        in_flight_(positions),
        link_(std::move(link), PrintLine, [this] { follower_.Wake(); }) {
    // sources_, not the parameter, which has been moved from by now; positions was passed on
    // without a move because it is read again below.
    for (const ShipSource& s : sources_) follower_.AddSource(s.file_template, s.switch_hours);
    follower_.StartAt(FollowerPositions(positions));
  }

  // Returns only for a refusal that trying again cannot mend. Lost connections, failed publishes
  // and failed saves all stay inside the loop.
  int Run() {
    link_.Start();
    for (;;) {
      switch (link_.FatalEnd()) {
        case MqttLink::Fatal::None:
          break;
        case MqttLink::Fatal::CredentialsRefused:
          link_.Stop();
          // True skips the one-second limit, so what earlier passes took as acknowledged is
          // written before the exit. Acknowledgements not yet taken by Step are not in it, and
          // those records go again at the next start.
          Save(true);
          return Fail(kExitShipCredentialsRefused,
                      "the broker refused the credentials: " + link_.FatalReason() +
                          " (not retried: fix the credentials file or the broker's ACL)");
        case MqttLink::Fatal::CertificateRefused:
          link_.Stop();
          Save(true);
          return Fail(kExitShipCertificateRefused,
                      "the broker's certificate failed verification (not retried: check "
                      "ca_file and the broker's name)");
      }
      bool busy = Step();
      // The link's callback calls Wake, so news from the connection need not wait out the full
      // second.
      if (!busy) follower_.Wait(kWaitMs);
    }
  }

 private:
  // One pass; true when there may be more to do at once.
  bool Step() {
    // Read once, so the whole pass works with one session even if the connection changes
    // meanwhile; Publish is given the same number. 0 stands for no connection.
    uint64_t session = link_.Session();
    double now = CurrentClock()->MonotonicSeconds();
    // Message ids count only within their session. After a change an old id could stand for
    // another record, so acknowledgements are taken only while the session is the one known here.
    if (session == session_) {
      for (int mid : link_.TakeAcknowledged(session)) in_flight_.Acknowledged(mid);
    }
    // The pause stops reading and publishing only: acknowledgements were taken above and positions
    // are still saved. A new session does not wait for it.
    if (session == session_ && retry_ && now < retry_at_) {
      Save(false);
      return false;
    }
    if (session != session_) {
      // A new connection, or none: what was in flight goes again.
      in_flight_.Forget();
      // With a file acknowledged to 400 and read to 900, reading goes back to 400. Forget comes
      // along with this, since the records between would otherwise hold their places in the window
      // while being sent a second time.
      follower_.Rewind(FollowerPositions(in_flight_.Acknowledged()));
      // Not counted when the connection is lost, but when the next one stands.
      if (session != 0) ReportBacklog();
      session_ = session;
    } else if (retry_) {
      // Again from the record the library did not take; what it took
      // stays in flight.
      follower_.Rewind(retry_from_);
    }
    // Cleared after a session change too: that has already gone back to the acknowledged
    // positions, so the planned retry is no longer needed.
    retry_ = false;

    bool more = false;
    if (session != 0 && in_flight_.Count() < window_) {
      std::vector<FollowEvent> events;
      // Only the free room is asked for: with a window of 100 and 97 in flight, at most 3 events
      // come. An event takes one place at most, so the window is never exceeded.
      more = follower_.Poll(&events, window_ - in_flight_.Count());
      for (size_t i = 0; i < events.size(); ++i) {
        if (!Take(session, events[i])) {
          // Not sent: tried again after a pause, from this event on, so a
          // record that fails for good is retried, never passed over.
          RetryFrom(events, i);
          retry_at_ = now + 1.0;
          more = false;
          break;
        }
      }
      if (in_flight_.Count() >= window_) more = false;  // wait for acknowledgements
    }
    bool idle = session != 0 && in_flight_.Count() == 0 && !more;
    if (idle && !caught_up_) {
      caught_up_ = true;
      PrintLine("Caught up: " + std::to_string(in_flight_.AcknowledgedRecords()) +
                " records acknowledged");
    }
    // Only a full window ends the caught-up state here. A few new records that fit into it are
    // shipped without a line, which keeps a slowly growing log from printing at every record.
    if (!idle && caught_up_ && session != 0 && in_flight_.Count() >= window_) {
      caught_up_ = false;
      ReportBacklog();
    }
    Save(idle);
    return more;
  }

  // Where reading goes on after events[first] was not taken: each file at
  // its first event not taken, the others where the follower stands.
  void RetryFrom(const std::vector<FollowEvent>& events, size_t first) {
    retry_ = true;
    // The follower already stands behind the whole batch, which is right only for files without an
    // event left over; the loop below moves the others back.
    retry_from_ = follower_.Positions();
    std::vector<std::string> placed;
    for (size_t i = first; i < events.size(); ++i) {
      const FollowEvent& e = events[i];
      // A file's first open event decides, as a later one would skip records. If a at 100 was
      // taken and b at 50 failed with a at 200 behind it, b goes on at 50 and a at 200.
      if (std::find(placed.begin(), placed.end(), e.file) != placed.end()) continue;
      placed.push_back(e.file);
      if (e.kind != FollowEvent::Kind::Record) {
        // A cut or vanished file is found again by reading from the
        // acknowledged positions, as after a lost connection.
        in_flight_.Forget();
        // Replaces the whole list, including offsets set by earlier turns of the loop, since
        // everything in flight was just forgotten and must be read again.
        retry_from_ = FollowerPositions(in_flight_.Acknowledged());
        return;
      }
      for (LogPosition& position : retry_from_) {
        if (position.file == e.file) position.offset = e.offset;
      }
    }
  }

  // True means the event is dealt with. False comes only from a failed publish, before in_flight_
  // has noted the record, so Step can offer it again. Events must be taken in the order they were
  // read: a restart has to reach in_flight_ before the records that follow it ask for their
  // generation.
  bool Take(uint64_t session, const FollowEvent& e) {
    const ShipSource& source = sources_[static_cast<size_t>(e.source)];
    switch (e.kind) {
      case FollowEvent::Kind::Record: {
        RecordIdentity identity{host_, source.name, e.file, in_flight_.Generation(e.file),
                                e.offset, e.end};
        int mid = 0;
        std::string payload = RecordPayload(identity, e.text, source.delimiter, source.namer.get());
        std::string failure =
            link_.Publish(session, source.topic, payload, IdentityProperties(identity), &mid);
        if (!failure.empty()) {
          // A lost connection says so itself; anything else is said once.
          if (failure != "not connected" && failure != publish_failure_) {
            PrintLine("***Error*** cannot publish the record at " + std::to_string(e.offset) +
                      " of " + e.file + ": " + failure + "; trying again");
          }
          publish_failure_ = failure;
          return false;
        }
        // After a success the same failure is news again and will be printed.
        publish_failure_.clear();
        // The id exists only once Publish has returned. An acknowledgement that arrives before
        // this line does no harm, because it waits in the link until the next Step takes it. The
        // position noted is the record's end, where the next one begins.
        in_flight_.Sent(mid, e.file, e.identity, e.end);
        return true;
      }
      case FollowEvent::Kind::Restarted:
        PrintLine("Log file started again from 0 (" + e.text + "): " + e.file);
        in_flight_.Restarted(e.file, e.identity);
        return true;
      case FollowEvent::Kind::Vanished:
        PrintLine("Log file gone: " + e.file);
        in_flight_.Vanished(e.file);
        return true;
      case FollowEvent::Kind::ReadFailed:
        PrintLine("***Error*** reading " + e.file + ": error " + std::to_string(e.error) +
                  "; trying again");
        // Counts as taken: nothing was read, so there is nothing to send again.
        return true;
    }
    return true;
  }

  void ReportBacklog() {
    bool more = false;
    // Counted from the acknowledged positions, so records in flight are included: 100 in flight
    // and 20 unread print "Behind by 120 records". The logs are really read for this, so a long
    // backlog takes time.
    size_t behind =
        CountBacklog(sources_, FollowerPositions(in_flight_.Acknowledged()), &more);
    if (behind == 0) return;  // the caught-up line follows
    caught_up_ = false;
    PrintLine(std::string("Behind by ") + (more ? "more than " : "") + std::to_string(behind) +
              " records");
  }

  void Save(bool now) {
    double at = CurrentClock()->MonotonicSeconds();
    // dirty_ holds the news of a change until a write succeeds; asking in_flight_ again while it
    // is set would add nothing.
    if (!dirty_) dirty_ = in_flight_.TakeChanged();
    if (!dirty_ || (!now && at - saved_at_ < kSaveSeconds)) return;
    std::vector<ShippedPosition> positions = in_flight_.Acknowledged();
    int error = SavePositions(state_, positions);
    // Set after a failure too, so a broken disk is not tried at every pass while records flow.
    saved_at_ = at;
    if (error != 0) {
      // The first failure prints a line and the following ones are silent, until a good write
      // prints the line below.
      if (!save_failing_) {
        PrintLine("***Error*** writing the position file " + state_ + ": error " +
                  std::to_string(error) + "; trying again every second");
      }
      save_failing_ = true;
      // dirty_ stays set, so the next due Save tries again with the positions of that moment.
      return;
    }
    if (save_failing_) PrintLine("Position file written again: " + state_);
    save_failing_ = false;
    dirty_ = false;
  }

  std::vector<ShipSource> sources_;
  size_t window_;
  std::string host_;
  std::string state_;
  InFlight in_flight_;
  LogFollower follower_;
  // Declared after follower_, so it is built later and destroyed first: its callback uses
  // follower_ and must not outlive it.
  MqttLink link_;
  // Starts as no connection, so the first real session counts as a change and reports the backlog.
  uint64_t session_ = 0;
  bool retry_ = false;   // a record was not taken: read again from retry_from_
  std::vector<LogPosition> retry_from_;
  double retry_at_ = 0;  // MonotonicSeconds() of that retry
  std::string publish_failure_;  // the last one said
  bool caught_up_ = false;
  bool dirty_ = false;
  bool save_failing_ = false;
  // Far in the past, so the first save is due at once.
  double saved_at_ = -1e9;
};

}  // namespace

std::string ShipHeader() { return ProgramHeader("ZendrelShip"); }

int ShipRun(const std::vector<std::string>& arguments) {
  ShipOptions options;
  std::string usage_error = ParseShipArguments(arguments, &options);
  // Help comes before the usage error, so asking for it ends with success.
  if (options.logs.help) {
    FilePrint(0, ShipHeader() + Usage(), false);
    return kExitSuccess;
  }
  if (!usage_error.empty()) {
    FilePrint(0, ShipHeader() + Usage(), false);
    return Fail(kExitShipUsage, usage_error);
  }

  ShipConfig config;
  std::string text;
  std::string error = ReadConfigFile(options.config, &text);
  if (!error.empty()) return Fail(kExitShipConfig, error);
  error = ParseShipConfig(text, &config);
  if (!error.empty()) return Fail(kExitShipConfig, options.config + " " + error);
  // The command line wins over the settings. This must stand before the checks below, which look
  // at the merged values.
  if (!options.state.empty()) config.state = options.state;
  if (!options.credentials.empty()) config.credentials = options.credentials;
  if (config.state.empty()) {
    return Fail(kExitShipConfig, "no position file: give --state FILE, or state = in " +
                                     options.config);
  }
  if (!config.ca_file.empty() && !FileExists(config.ca_file)) {
    return Fail(kExitShipConfig, "ca_file not found: " + config.ca_file);
  }
  // Without TLS the file would have no effect, so the setting is refused rather than passed over.
  if (!config.ca_file.empty() && !config.broker.tls) {
    return Fail(kExitShipConfig, "ca_file is for an mqtts:// broker; the broker is " +
                                     BrokerText(config.broker));
  }
  Credentials credentials;
  if (!config.credentials.empty()) {
    error = ReadCredentials(config.credentials, &credentials);
    if (!error.empty()) return Fail(kExitShipCredentials, error);
  }
  std::string host = config.host.empty() ? SystemHostName() : config.host;

  std::vector<ShipSource> sources;
  if (options.logs.logs_given) {
    for (const std::string& log : options.logs.logs) {
      ShipSource source;
      // All logs given with -d take the first one's name, so they share one topic. The file name
      // in each record's identity still tells them apart.
      source.name = BaseName(options.logs.logs.front());
      source.file_template = log;
      source.delimiter = options.logs.delimiter;
      sources.push_back(source);
    }
  } else {
    for (const std::string& ini : options.logs.logs) {
      ShipSource source;
      int status = ReadIni(ini, &source);
      // ReadIni has printed its reason, so only the code is passed on.
      if (status != 0) return status;
      sources.push_back(source);
    }
  }
  for (ShipSource& source : sources) {
    source.topic = ExpandNames(config.topic, host, source.name);
    // Each source has its own namer, so series from different logs do not mix. The sources are
    // copied into Shipper below; the shared pointer lets the copies keep the same namer.
    source.namer = std::make_shared<SeriesNamer>(NumberFormat{options.logs.decimal_comma});
    PrintLine("Shipping " + source.file_template + (source.switch_hours != 0 ? " (numbered)" : "") +
              " to " + BrokerText(config.broker) + ", topic " + source.topic);
  }

  std::vector<ShippedPosition> positions;
  int load_error = 0;
  // Missing and Damaged go on with an empty table. Unreadable ends the run, because the file may
  // still be whole and the save below would replace it with an empty one.
  switch (LoadPositions(config.state, &positions, &load_error)) {
    case PositionLoad::Loaded:
      PrintLine("Positions read from " + config.state + ": " + std::to_string(positions.size()) +
                " log files");
      break;
    case PositionLoad::Missing:
      PrintLine("No position file yet (" + config.state + "): every log from its start");
      break;
    case PositionLoad::Damaged:
      // Nothing is lost this way: the broker gets doubles, which the
      // records' identities let a subscriber drop.
      PrintLine("***Error*** the position file " + config.state +
                " is damaged: every log from its start");
      break;
    case PositionLoad::Unreadable:
      return Fail(kExitShipPositionFile, "cannot read the position file " + config.state +
                                             " (error " + std::to_string(load_error) + ")");
  }
  // A position file that cannot be written is found now, not after hours.
  int save_error = SavePositions(config.state, positions);
  // After Missing or Damaged the save has also put a whole file without entries in place, so the
  // next start finds a valid one.
  if (save_error != 0) {
    return Fail(kExitShipPositionFile, "cannot write the position file " + config.state +
                                           " (error " + std::to_string(save_error) + ")");
  }

  MqttLink::Settings link;
  link.broker = config.broker;
  // One connection carries all sources, so the first one's name stands for them all in the client
  // id.
  link.client_id = ExpandNames(config.client_id, host, sources.front().name);
  link.keepalive = config.keepalive;
  link.retry_max = config.retry_max;
  link.ca_file = config.ca_file;
  link.credentials = credentials;
  Shipper shipper(sources, config, host, config.state, positions, link);
  return shipper.Run();
}

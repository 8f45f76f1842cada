// instrument_sim (installed as zendrel-instrument-sim): plays a serial
// instrument (a thermometer sending readings) on a pseudo-terminal, so that
// the receiver can be run, tested and measured without hardware.
//
// It creates a pseudo-terminal pair, puts the device side in raw mode, prints
// the device path on stdout (one line) and then writes the instrument's lines
// into its own side. The device path is what a reader opens as its serial
// port, e.g. PORTSTR=/dev/pts/7:9600,N,8,1,CS0,DS0,CD0.
//
//   instrument_sim [--link PATH] [--rate N] [--file F] [--count N] [--eot]
//                  [--wait-open] [--delay SECONDS] [--hold]
//   instrument_sim --flood --bytes N [--eot] [--wait-open] [--link PATH]
//
// Lines come from a built-in pattern, "00042 21.5\r\n" with the sequence
// number counting up, or from a file (its lines are sent in turn, each ended
// by CR LF, and the file is replayed until --count lines were sent).
// --flood writes the pattern as fast as the reader drains it, N bytes in all,
// and then reports the bytes written and the time taken on stderr.
//
// The simulator keeps its side open until it is done: the data is sent and
// the reader has taken it (with --wait-open: until the reader closed the
// device). --hold keeps it open after that until SIGTERM or SIGINT. Without
// --count it sends until SIGTERM or SIGINT, or until the reader goes away.
// SIGTERM ends it cleanly with status 0.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t g_stop = 0;

// The name the simulator was started by, for its usage and messages: it is
// installed under another name than it is built.
const char* g_program = "instrument_sim";

void OnStopSignal(int) { g_stop = 1; }

struct Options {
  std::string link;
  double rate = 4.0;
  std::string file;
  long long count = -1;  // -1: no limit
  bool eot = false;
  bool wait_open = false;
  double delay = 0.0;
  bool hold = false;
  bool flood = false;
  long long bytes = 0;
};

void Usage() {
  std::fprintf(stderr,
               "usage: %s [--link PATH] [--rate N] [--file F] [--count N]\n"
               "           [--eot] [--wait-open] [--delay SECONDS] [--hold]\n"
               "       %s --flood --bytes N [--eot] [--wait-open] [--link PATH]\n",
               g_program, g_program);
}

void Fail(const char* what) {
  std::fprintf(stderr, "%s: %s: %s\n", g_program, what, std::strerror(errno));
}

// A whole argument as a finite number: "abc", "2x" or "nan" is no value, so
// a mistyped option is refused instead of becoming 0.
bool ParseReal(const char* text, double* out) {
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

bool ParseCount(const char* text, long long* out) {
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0) return false;
  *out = value;
  return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char** out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    const char* v = nullptr;
    if (arg == "--link") {
      if (!value(&v)) return false;
      options->link = v;
    } else if (arg == "--rate") {
      if (!value(&v)) return false;
      if (!ParseReal(v, &options->rate) || options->rate <= 0) return false;
    } else if (arg == "--file") {
      if (!value(&v)) return false;
      options->file = v;
    } else if (arg == "--count") {
      if (!value(&v)) return false;
      if (!ParseCount(v, &options->count) || options->count < 0) return false;
    } else if (arg == "--bytes") {
      if (!value(&v)) return false;
      if (!ParseCount(v, &options->bytes) || options->bytes <= 0) return false;
    } else if (arg == "--delay") {
      if (!value(&v)) return false;
      if (!ParseReal(v, &options->delay) || options->delay < 0) return false;
    } else if (arg == "--eot") {
      options->eot = true;
    } else if (arg == "--wait-open") {
      options->wait_open = true;
    } else if (arg == "--hold") {
      options->hold = true;
    } else if (arg == "--flood") {
      options->flood = true;
    } else {
      return false;
    }
  }
  return !options->flood || options->bytes > 0;
}

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

void SleepSeconds(double seconds) {
  double end = Now() + seconds;
  while (!g_stop) {
    double left = end - Now();
    if (left <= 0) return;
    timespec ts;
    ts.tv_sec = static_cast<time_t>(left);
    ts.tv_nsec = static_cast<long>((left - ts.tv_sec) * 1e9);
    nanosleep(&ts, nullptr);  // a signal cuts it short, and g_stop says why
  }
}

// The master side reports a hang-up while no one has the device open.
bool ReaderHasDevice(int master) {
  pollfd p{master, 0, 0};
  if (poll(&p, 1, 0) < 0) return true;
  return (p.revents & POLLHUP) == 0;
}

class Instrument {
 public:
  explicit Instrument(std::vector<std::string> file_lines) : file_lines_(std::move(file_lines)) {}

  std::string NextLine() {
    if (!file_lines_.empty()) {
      std::string line = file_lines_[sequence_ % file_lines_.size()];
      ++sequence_;
      return line + "\r\n";
    }
    // A reading that stays five digits wide: "00042 21.5".
    char text[32];
    unsigned number = static_cast<unsigned>(sequence_ % 100000);
    double temperature = 20.0 + static_cast<double>(sequence_ % 100) / 10.0;
    std::snprintf(text, sizeof text, "%05u %4.1f\r\n", number, temperature);
    ++sequence_;
    return text;
  }

 private:
  std::vector<std::string> file_lines_;
  unsigned long long sequence_ = 0;
};

// Writes everything unless the reader went away or a stop was asked for.
bool WriteAll(int master, const char* data, size_t size) {
  while (size > 0) {
    if (g_stop) return false;
    ssize_t n = write(master, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;  // EIO: the device side is gone
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Waits until the reader has taken every byte sent (own device fd held) or
// has closed the device (no own fd held).
void WaitUntilDone(int master, int own_device) {
  int drained_checks = 0;
  while (!g_stop) {
    if (own_device >= 0) {
      // The count misses bytes still on their way into the input queue, so
      // it must stay at 0 for a while.
      int waiting = 0;
      if (ioctl(own_device, FIONREAD, &waiting) < 0) return;
      drained_checks = waiting == 0 ? drained_checks + 1 : 0;
      if (drained_checks >= 5) return;
    } else if (!ReaderHasDevice(master)) {
      return;
    }
    SleepSeconds(0.02);
  }
}

int Play(const Options& options, int master, int own_device, Instrument* instrument) {
  if (options.flood) {
    std::string block;
    while (block.size() < 65536) block += instrument->NextLine();
    long long left = options.bytes;
    double start = Now();
    long long written = 0;
    while (left > 0 && !g_stop) {
      size_t chunk = static_cast<size_t>(left < static_cast<long long>(block.size())
                                             ? left
                                             : static_cast<long long>(block.size()));
      if (!WriteAll(master, block.data(), chunk)) break;
      written += static_cast<long long>(chunk);
      left -= static_cast<long long>(chunk);
    }
    if (options.eot && left == 0) WriteAll(master, "\x04", 1);
    double elapsed = Now() - start;
    std::fprintf(stderr, "flood: %lld bytes written in %.3f s (%.2f MB/s)\n", written, elapsed,
                 elapsed > 0 ? written / elapsed / 1e6 : 0.0);
    return 0;
  }
  double interval = 1.0 / options.rate;
  double next = Now();
  for (long long sent = 0; options.count < 0 || sent < options.count; ++sent) {
    if (g_stop) return 0;
    if (own_device < 0 && !ReaderHasDevice(master)) return 0;  // the reader left
    std::string line = instrument->NextLine();
    if (!WriteAll(master, line.data(), line.size())) return 0;
    next += interval;
    SleepSeconds(next - Now());
  }
  if (options.eot) WriteAll(master, "\x04", 1);
  return 0;
}

std::vector<std::string> ReadLines(const std::string& path, bool* ok) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0') {
    const char* slash = std::strrchr(argv[0], '/');
    g_program = slash != nullptr ? slash + 1 : argv[0];
  }
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    Usage();
    return 2;
  }
  std::vector<std::string> file_lines;
  if (!options.file.empty()) {
    bool ok = false;
    file_lines = ReadLines(options.file, &ok);
    if (!ok || file_lines.empty()) {
      std::fprintf(stderr, "%s: cannot read lines from %s\n", g_program, options.file.c_str());
      return 1;
    }
  }

  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnStopSignal;  // no SA_RESTART: blocked writes return
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    Fail("posix_openpt");
    return 1;
  }
  const char* name = ptsname(master);
  if (name == nullptr) {
    Fail("ptsname");
    return 1;
  }
  std::string device = name;
  int own_device = open(device.c_str(), O_RDWR | O_NOCTTY);
  if (own_device < 0) {
    Fail("open device");
    return 1;
  }
  // Raw, so that the line discipline neither echoes nor translates the bytes
  // before the reader sets up the port; the settings outlive this descriptor.
  termios raw;
  tcgetattr(own_device, &raw);
  cfmakeraw(&raw);
  cfsetispeed(&raw, B9600);
  cfsetospeed(&raw, B9600);
  tcsetattr(own_device, TCSANOW, &raw);

  if (!options.link.empty()) {
    unlink(options.link.c_str());
    if (symlink(device.c_str(), options.link.c_str()) != 0) {
      Fail("symlink");
      return 1;
    }
  }
  std::printf("%s\n", device.c_str());
  std::fflush(stdout);

  if (options.wait_open) {
    // Without a descriptor of our own, the master reports a hang-up until
    // the reader opens the device.
    close(own_device);
    own_device = -1;
    while (!g_stop && !ReaderHasDevice(master)) SleepSeconds(0.01);
    SleepSeconds(0.2);  // let the reader finish setting the port up
  }
  if (options.delay > 0) SleepSeconds(options.delay);

  Instrument instrument(file_lines);
  int status = Play(options, master, own_device, &instrument);
  WaitUntilDone(master, own_device);
  while (options.hold && !g_stop) SleepSeconds(0.1);

  if (!options.link.empty()) unlink(options.link.c_str());
  if (own_device >= 0) close(own_device);
  close(master);
  return status;
}

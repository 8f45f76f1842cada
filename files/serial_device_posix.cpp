// The serial device on POSIX terminals (Linux first; other systems get the
// standard speeds only).
//
// What has no counterpart here:
// - binary transfer off and DSR sensitivity are accepted and have no effect;
// - the queue sizes are the kernel's own, so GetProperties reports none and
//   Setup accepts whatever is asked;
// - the time-outs are kept in the object and applied by Read itself, since
//   VMIN/VTIME cannot express them; they run on the clock of console/clock.h;
// - parity checking (fParity): the Windows device checks parity and passes a
//   byte with a parity error on as received, its error flags never looked
//   at. With INPCK the kernel can only drop such a byte, mark it, or turn it
//   into a NUL that the receiver then drops, so INPCK stays off and the byte
//   is passed on as received, as on Windows;
// - CTS output flow control and RTS handshake are one flag here (CRTSCTS,
//   both directions). It is on only when both are asked for; CTS flow
//   control alone (RS) keeps RTS off as RS asks, and RTS handshake alone
//   (CS0) holds RTS on, so the input side is never throttled.
// On a pseudo-terminal the modem lines cannot be read, so a port string for
// one needs DS0 (and CD0).

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#if defined(__linux__)
#include <asm/termbits.h>
#else
#include <termios.h>
#endif

#include "console/clock.h"
#include "files/serial_device.h"

namespace {

#if defined(__linux__)
using Termios = struct termios2;
bool ReadTermios(int fd, Termios* t) { return ioctl(fd, TCGETS2, t) == 0; }
bool WriteTermios(int fd, const Termios& t) { return ioctl(fd, TCSETS2, &t) == 0; }
uint32_t TermiosSpeed(const Termios& t) { return t.c_ospeed; }
// Any speed: BOTHER takes the rate from c_ispeed/c_ospeed as a number.
bool SetTermiosSpeed(Termios* t, uint32_t speed) {
  t->c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  t->c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t->c_ispeed = speed;
  t->c_ospeed = speed;
  return speed != 0;
}
#else
using Termios = struct termios;
bool ReadTermios(int fd, Termios* t) { return tcgetattr(fd, t) == 0; }
bool WriteTermios(int fd, const Termios& t) { return tcsetattr(fd, TCSANOW, &t) == 0; }
uint32_t TermiosSpeed(const Termios& t) { return static_cast<uint32_t>(cfgetospeed(&t)); }
bool SetTermiosSpeed(Termios* t, uint32_t speed) {
  // Where speed_t is the rate itself (the BSDs) any value goes through.
  return speed != 0 && cfsetispeed(t, static_cast<speed_t>(speed)) == 0 &&
         cfsetospeed(t, static_cast<speed_t>(speed)) == 0;
}
#endif

#if !defined(CMSPAR)
#define CMSPAR 0
#endif

constexpr uint32_t kMaxDword = 0xFFFFFFFFu;
constexpr size_t kReceiveBufferSize = 4096;
// Device majors of Unix 98 pseudo-terminal slaves (/dev/pts/N).
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

// The read time-outs run on the program's clock, so tests can drive them.
int64_t NowMilliseconds() { return static_cast<int64_t>(std::floor(SecondsTimer() * 1000.0)); }

class PosixSerialDevice : public SerialDevice {
 public:
  explicit PosixSerialDevice(int fd) : fd_(fd) {}
  ~PosixSerialDevice() override { Close(); }

  bool GetProperties(CommProperties* properties) override {
    *properties = CommProperties();
    return fd_ >= 0;
  }

  bool Setup(uint32_t, uint32_t) override { return fd_ >= 0; }

  bool GetTimeouts(CommTimeouts* timeouts) override {
    *timeouts = timeouts_;
    return fd_ >= 0;
  }

  bool SetTimeouts(const CommTimeouts& timeouts) override {
    timeouts_ = timeouts;
    return fd_ >= 0;
  }

  bool GetState(LineState* state) override {
    if (!ReadTermios(fd_, &termios_)) return false;
    have_termios_ = true;
    const Termios& t = termios_;
    LineState s;
    s.BaudRate = TermiosSpeed(t);
    s.fBinary = true;
    s.fParity = parity_check_ || (t.c_iflag & INPCK) != 0;
    s.fOutxCtsFlow = (t.c_cflag & CRTSCTS) != 0;
    s.fRtsControl = (t.c_cflag & CRTSCTS) != 0 ? 2 : 1;
    s.fDtrControl = 1;
    s.fOutX = (t.c_iflag & IXON) != 0;
    s.fInX = (t.c_iflag & IXOFF) != 0;
    switch (t.c_cflag & CSIZE) {
      case CS5: s.ByteSize = 5; break;
      case CS6: s.ByteSize = 6; break;
      case CS7: s.ByteSize = 7; break;
      default: s.ByteSize = 8; break;
    }
    if ((t.c_cflag & PARENB) == 0) {
      s.Parity = LineParity::kNone;
    } else if (CMSPAR != 0 && (t.c_cflag & CMSPAR) != 0) {
      s.Parity = (t.c_cflag & PARODD) != 0 ? LineParity::kMark : LineParity::kSpace;
    } else {
      s.Parity = (t.c_cflag & PARODD) != 0 ? LineParity::kOdd : LineParity::kEven;
    }
    s.StopBits = (t.c_cflag & CSTOPB) == 0 ? 0 : (s.ByteSize == 5 ? 1 : 2);
    s.XonChar = static_cast<char>(t.c_cc[VSTART]);
    s.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
    s.EofChar = static_cast<char>(t.c_cc[VEOF]);
    *state = s;
    return true;
  }

  bool SetState(const LineState& s) override {
    if (!have_termios_ && !ReadTermios(fd_, &termios_)) return false;
    Termios t = termios_;
    // Raw bytes: no echo, no line editing, no translation, no signals from
    // the line, breaks read as a NUL byte.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | INPCK | IGNPAR);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    // The status query reads without waiting; Read waits with poll.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    switch (s.ByteSize) {
      case 5: t.c_cflag |= CS5; break;
      case 6: t.c_cflag |= CS6; break;
      case 7: t.c_cflag |= CS7; break;
      case 8: t.c_cflag |= CS8; break;
      default: return false;
    }
    switch (s.Parity) {
      case LineParity::kNone: break;
      case LineParity::kOdd: t.c_cflag |= PARENB | PARODD; break;
      case LineParity::kEven: t.c_cflag |= PARENB; break;
      case LineParity::kMark:
      case LineParity::kSpace:
        if (CMSPAR == 0) return false;
        t.c_cflag |= PARENB | CMSPAR | (s.Parity == LineParity::kMark ? PARODD : 0);
        break;
      default: return false;
    }
    switch (s.StopBits) {
      case 0: break;
      case 1:
        // One and a half stop bits exist only with 5 data bits, where the
        // hardware makes CSTOPB mean exactly that.
        if (s.ByteSize != 5) return false;
        t.c_cflag |= CSTOPB;
        break;
      case 2: t.c_cflag |= CSTOPB; break;
      default: return false;
    }
    const bool handshake = s.fOutxCtsFlow && s.fRtsControl == 2;
    if (handshake) t.c_cflag |= CRTSCTS;
    if (s.fOutX) t.c_iflag |= IXON;
    if (s.fInX) t.c_iflag |= IXOFF;
    if (!SetTermiosSpeed(&t, s.BaudRate)) return false;
    if (!WriteTermios(fd_, t)) return false;
    termios_ = t;
    have_termios_ = true;
    parity_check_ = s.fParity;

    // The modem lines: RTS off on request, on when enabled or when the
    // handshake that asks for it cannot be had (CS0); DTR on when asked (it
    // is raised after set-up anyway, so a disabled DTR is not pulsed low
    // here). A pseudo-terminal has no modem lines; that is not a failure of
    // the state.
    int rts = TIOCM_RTS;
    if (s.fRtsControl == 0) ioctl(fd_, TIOCMBIC, &rts);
    if (s.fRtsControl == 1 || (s.fRtsControl == 2 && !handshake)) ioctl(fd_, TIOCMBIS, &rts);
    if (s.fDtrControl == 1) RaiseDtr();
    return true;
  }

  bool RaiseDtr() override {
    int dtr = TIOCM_DTR;
    return ioctl(fd_, TIOCMBIS, &dtr) == 0;
  }

  bool GetModemStatus(uint32_t* bits) override {
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) return false;
    uint32_t b = 0;
    if (lines & TIOCM_CTS) b |= MS_CTS_ON;
    if (lines & TIOCM_DSR) b |= MS_DSR_ON;
    if (lines & TIOCM_RI) b |= MS_RING_ON;
    if (lines & TIOCM_CD) b |= MS_RLSD_ON;
    *bits = b;
    return true;
  }

  // The receive buffer plays the part of the device's input queue: while it
  // holds bytes the answer costs no system call; when it is empty one read
  // without waiting fills it and is the status query itself.
  bool ClearError(uint32_t* bytes_waiting) override {
    if (fd_ < 0) return false;
    if (Buffered() == 0 && !Fill()) return false;
    *bytes_waiting = static_cast<uint32_t>(Buffered());
    return true;
  }

  bool Read(char* buffer, uint32_t count, uint32_t* got) override {
    *got = 0;
    if (fd_ < 0) return false;
    uint32_t n = Take(buffer, count);
    if (n == count) {
      *got = n;
      return true;
    }
    // Time-outs as the Windows device applies them: an interval limit between
    // bytes, a total limit for the whole read, or "return what is there".
    const CommTimeouts& to = timeouts_;
    const bool immediate = to.ReadIntervalTimeout == kMaxDword && to.ReadTotalTimeoutMultiplier == 0 &&
                           to.ReadTotalTimeoutConstant == 0;
    const uint64_t total_ms =
        static_cast<uint64_t>(to.ReadTotalTimeoutMultiplier) * count + to.ReadTotalTimeoutConstant;
    const bool has_total = total_ms != 0 && to.ReadTotalTimeoutMultiplier != kMaxDword;
    const bool has_interval = to.ReadIntervalTimeout != 0 && to.ReadIntervalTimeout != kMaxDword;
    const int64_t start = NowMilliseconds();
    bool ok = true;
    while (n < count) {
      if (!Fill()) {
        ok = n > 0;  // a vanished device ends the read; what came is given back
        break;
      }
      if (Buffered() > 0) {
        n += Take(buffer + n, count - n);
        continue;
      }
      if (immediate) break;
      int64_t wait = -1;
      if (has_total) {
        wait = static_cast<int64_t>(total_ms) - (NowMilliseconds() - start);
        if (wait <= 0) break;
      }
      if (has_interval && n > 0 && (wait < 0 || wait > to.ReadIntervalTimeout)) wait = to.ReadIntervalTimeout;
      struct pollfd p = {fd_, POLLIN, 0};
      const int timeout = wait < 0 ? -1 : (wait > INT32_MAX ? INT32_MAX : static_cast<int>(wait));
      const int r = poll(&p, 1, timeout);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        ok = false;
        break;
      }
      if (r == 0) break;  // time-out
      if ((p.revents & POLLIN) == 0) {
        ok = n > 0;
        break;
      }
    }
    *got = n;
    return ok;
  }

  bool Write(const char* buffer, uint32_t count, uint32_t* written) override {
    *written = 0;
    if (fd_ < 0) return false;
    uint32_t done = 0;
    while (done < count) {
      const ssize_t w = write(fd_, buffer + done, count - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += static_cast<uint32_t>(w);
    }
    *written = done;
    return done == count;
  }

  void Close() override {
    if (fd_ < 0) return;
    ioctl(fd_, TIOCNXCL);
    close(fd_);  // also releases the flock
    fd_ = -1;
  }

 private:
  size_t Buffered() const { return end_ - begin_; }

  uint32_t Take(char* out, uint32_t count) {
    size_t n = Buffered();
    if (n > count) n = count;
    if (n == 1) {
      *out = buffer_[begin_];  // the receiver's one-byte reads
    } else {
      std::memcpy(out, buffer_ + begin_, n);
    }
    begin_ += n;
    return static_cast<uint32_t>(n);
  }

  // Refills the empty receive buffer with all that waits, without blocking.
  // An idle line costs one poll; a hang-up (POLLHUP, or a read that finds
  // the other side gone) is a failure once the buffered bytes are taken.
  bool Fill() {
    begin_ = end_ = 0;
    struct pollfd p = {fd_, POLLIN, 0};
    int n;
    do {
      n = poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    if (n == 0) return true;
    if ((p.revents & POLLIN) == 0) return false;
    for (;;) {
      const ssize_t r = read(fd_, buffer_, sizeof buffer_);
      if (r > 0) {
        end_ = static_cast<size_t>(r);
        return true;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      return false;
    }
  }

  int fd_;
  CommTimeouts timeouts_;
  Termios termios_{};
  bool have_termios_ = false;
  // What the line state last asked; the kernel's own check stays off.
  bool parity_check_ = false;
  char buffer_[kReceiveBufferSize];
  size_t begin_ = 0;
  size_t end_ = 0;
};

// Port n is /dev/ttyS<n-1>; a port-0 string whose device name is an absolute
// path opens that path (/dev/ttyUSB0:9600,N,8,1), any other opens port 1.
std::string PosixDevicePath(const SerialConfig& config) {
  if (config.PortNumber == 0 && !config.DeviceName.empty() && config.DeviceName[0] == '/') {
    return config.DeviceName;
  }
  const uint32_t port = config.PortNumber == 0 ? 1 : config.PortNumber;
  return "/dev/ttyS" + std::to_string(port - 1);
}

// A name with a NUL byte in it names no file; cut short at the NUL it
// would name some other device than the one written.
bool UsablePath(const std::string& path) { return path.find('\0') == std::string::npos; }

class PosixSerialPlatform : public SerialPlatform {
 public:
  std::unique_ptr<SerialDevice> Open(const std::string&, const SerialConfig& config) override {
    const std::string path = PosixDevicePath(config);
    if (!UsablePath(path)) return nullptr;
    // Non-blocking so that the open never waits for carrier detect.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // A port in use by this or another process is refused as on Windows. The
    // flock is what counts: TIOCEXCL does not stop a privileged process.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return nullptr;
    }
    ioctl(fd, TIOCEXCL);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      close(fd);
      return nullptr;
    }
    return std::make_unique<PosixSerialDevice>(fd);
  }

  // The node of an unplugged adapter is gone (a /dev/serial/by-id link
  // dangles); stat follows the link.
  bool Present(const std::string&, const SerialConfig& config) override {
    const std::string path = PosixDevicePath(config);
    struct stat st;
    return UsablePath(path) && stat(path.c_str(), &st) == 0;
  }

  // A pseudo-terminal's slave (Unix 98 numbering, majors 136 to 143) named
  // directly is gone for good when its master closes; the next terminal
  // opened gets its number. A path under /dev/pts/ whose node is already
  // gone counts too. A symbolic link is a name that someone keeps (udev's
  // by-id links, a virtual port's link that its program points at each new
  // pseudo-terminal it makes): what it names later is the device again.
  bool CanReturn(const std::string&, const SerialConfig& config) override {
    const std::string path = PosixDevicePath(config);
    if (!UsablePath(path)) return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return path.rfind("/dev/pts/", 0) != 0;
    if (S_ISLNK(st.st_mode)) return true;
    const unsigned device_major = major(st.st_rdev);
    return !(S_ISCHR(st.st_mode) && device_major >= kFirstPtySlaveMajor &&
             device_major <= kLastPtySlaveMajor);
  }
};

}  // namespace

SerialPlatform* SystemSerialPlatform() {
  static PosixSerialPlatform platform;
  return &platform;
}

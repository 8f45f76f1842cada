// The POSIX device on a pseudo-terminal: the receive buffer, the read
// time-outs that the device applies itself, the termios that port strings
// give, and whether a device path is there.

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "files/file_table.h"
#include "files/serial.h"
#include "files/serial_device.h"
#include "tests/fakes/fake_clock.h"

namespace {

class PosixDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int slave = -1;
    ASSERT_EQ(0, openpty(&master_, &slave, nullptr, nullptr, nullptr));
    SerialConfig config;
    config.DeviceName = ttyname(slave);
    close(slave);
    device_ = SystemSerialPlatform()->Open("COM1", config);
    ASSERT_TRUE(device_);
    LineState state;
    ASSERT_TRUE(device_->GetState(&state));
    state.BaudRate = 9600;
    state.ByteSize = 8;
    state.Parity = LineParity::kNone;
    state.StopBits = 0;
    ASSERT_TRUE(device_->SetState(state));
  }
  void TearDown() override {
    if (device_) device_->Close();
    if (master_ >= 0) close(master_);
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(master_, bytes.data(), bytes.size()));
  }

  uint32_t WaitingAfterArrival() {
    uint32_t waiting = 0;
    for (int i = 0; i < 200 && waiting == 0; ++i) {
      if (!device_->ClearError(&waiting)) return 0;
      if (waiting == 0) usleep(5000);
    }
    return waiting;
  }

  int master_ = -1;
  std::unique_ptr<SerialDevice> device_;
};

TEST_F(PosixDeviceTest, ServesABurstFromTheBufferAndCountsItAsWaiting) {
  uint32_t waiting = 7;
  ASSERT_TRUE(device_->ClearError(&waiting));
  EXPECT_EQ(0u, waiting);
  Send("hello\r\n");
  EXPECT_EQ(7u, WaitingAfterArrival());
  std::string got;
  for (;;) {
    ASSERT_TRUE(device_->ClearError(&waiting));
    if (waiting == 0) break;
    char c = 0;
    uint32_t n = 0;
    ASSERT_TRUE(device_->Read(&c, 1, &n));
    ASSERT_EQ(1u, n);
    got.push_back(c);
  }
  EXPECT_EQ("hello\r\n", got);  // raw: no CR translation
}

TEST_F(PosixDeviceTest, ReadKeepsToTheTimeouts) {
  char buffer[16] = {};
  uint32_t n = 99;
  // "Return what is there."
  ASSERT_TRUE(device_->SetTimeouts({0xFFFFFFFFu, 0, 0, 0, 0}));
  ASSERT_TRUE(device_->Read(buffer, 10, &n));
  EXPECT_EQ(0u, n);

  // A total limit ends a read that got fewer bytes than asked.
  ASSERT_TRUE(device_->SetTimeouts({0, 0, 50, 0, 0}));
  Send("abc");
  ASSERT_TRUE(device_->Read(buffer, 10, &n));
  EXPECT_EQ("abc", std::string(buffer, n));

  // An interval limit only: the read takes what comes, then stops.
  ASSERT_TRUE(device_->SetTimeouts({20, 0, 0, 0, 0}));
  Send("defg");
  ASSERT_TRUE(device_->Read(buffer, 10, &n));
  EXPECT_EQ("defg", std::string(buffer, n));

  // The requested count ends a read at once.
  Send("xyz");
  ASSERT_TRUE(device_->Read(buffer, 2, &n));
  EXPECT_EQ("xy", std::string(buffer, n));
  ASSERT_TRUE(device_->Read(buffer, 1, &n));
  EXPECT_EQ("z", std::string(buffer, n));
}

TEST_F(PosixDeviceTest, ReadTimeoutsRunOnTheProgramsClock) {
  // A total limit of 20 s that the program's clock sees run out at the
  // first look: the read gives up at once instead of waiting it out.
  FakeClock clock;
  clock.Install();
  clock.SetAutoAdvance(100.0);
  ASSERT_TRUE(device_->SetTimeouts({0, 0, 20000, 0, 0}));
  char buffer[4] = {};
  uint32_t n = 99;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(device_->Read(buffer, sizeof buffer, &n));
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(0u, n);
  EXPECT_LT(waited, 10.0);
}

TEST_F(PosixDeviceTest, AHungUpDeviceFailsAfterItsBufferedBytes) {
  Send("k");
  ASSERT_EQ(1u, WaitingAfterArrival());
  close(master_);
  master_ = -1;
  uint32_t waiting = 0;
  ASSERT_TRUE(device_->ClearError(&waiting));  // already buffered
  EXPECT_EQ(1u, waiting);
  char c = 0;
  uint32_t n = 0;
  ASSERT_TRUE(device_->Read(&c, 1, &n));
  EXPECT_EQ('k', c);
  EXPECT_FALSE(device_->ClearError(&waiting));
  EXPECT_FALSE(device_->Read(&c, 1, &n));
}

TEST_F(PosixDeviceTest, RefusesLineStatesTheTerminalCannotHave) {
  LineState state;
  ASSERT_TRUE(device_->GetState(&state));
  const struct {
    uint8_t byte_size;
    LineParity parity;
    uint8_t stop_bits;
    bool ok;
  } cases[] = {{5, LineParity::kMark, 1, true},
               {8, LineParity::kSpace, 2, true},
               {8, LineParity::kNone, 1, false},
               {9, LineParity::kNone, 0, false},
               {4, LineParity::kNone, 0, false}};
  for (const auto& c : cases) {
    state.ByteSize = c.byte_size;
    state.Parity = c.parity;
    state.StopBits = c.stop_bits;
    EXPECT_EQ(c.ok, device_->SetState(state)) << int(c.byte_size) << " " << int(c.stop_bits);
  }
  state.ByteSize = 8;
  state.StopBits = 0;
  state.BaudRate = 123457;  // any rate
  ASSERT_TRUE(device_->SetState(state));
  LineState read_back;
  ASSERT_TRUE(device_->GetState(&read_back));
  EXPECT_EQ(123457u, read_back.BaudRate);
}

// The termios that a port string leaves on the line, read through a
// descriptor of the test's own.
class PortStringTermiosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, openpty(&master_, &slave_, nullptr, nullptr, nullptr));
    path_ = ttyname(slave_);
  }
  void TearDown() override {
    CloseAllFiles();
    close(slave_);
    close(master_);
  }
  struct termios Opened(const std::string& options) {
    struct termios t = {};
    EXPECT_EQ(0, OpenSerialFile(2, path_ + ":9600," + options + ",DS0,CD0")) << options;
    EXPECT_EQ(0, tcgetattr(slave_, &t));
    EXPECT_EQ(0, FileClose(2));
    return t;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

TEST_F(PortStringTermiosTest, CtsRtsHandshakeOnlyWhenCsAndRtsHandshakeBothAskForIt) {
  const struct {
    const char* options;
    bool crtscts;
  } cases[] = {
      {"N,8,1", true},            // CS1000 and RTS handshake
      {"N,8,1,CS500", true},
      {"N,8,1,CS0", false},       // no CTS flow control asked
      {"N,8,1,RS", false},        // RTS off asked: the kernel must not drive it
      {"N,8,1,CS0,RS", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.crtscts, (Opened(c.options).c_cflag & CRTSCTS) != 0) << c.options;
  }
}

TEST_F(PortStringTermiosTest, EachParityWordGivesItsTermiosParity) {
  // A pseudo-terminal keeps no PARENB, so even and none look alike here;
  // the flags that tell odd, mark and space apart stay as set.
  const struct {
    const char* options;
    tcflag_t parity;
  } cases[] = {
      {"N,8,1,CS0", 0},
      {"E,8,1,CS0", 0},
      {"PE,8,1,CS0", 0},
      {"O,8,1,CS0", PARODD},
      {"M,8,1,CS0", CMSPAR | PARODD},
      {"S,8,1,CS0", CMSPAR},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.parity, Opened(c.options).c_cflag & (PARODD | CMSPAR)) << c.options;
  }
}

TEST_F(PortStringTermiosTest, ParityCheckingPassesABadByteOnAsReceived) {
  // With INPCK the kernel turns a byte with a parity error into a NUL (or
  // drops or marks it); the receiver is to get the byte as it came.
  for (const char* options : {"PE,8,1,CS0", "E,7,1,CS0,PE", "N,8,1,CS0"}) {
    const struct termios t = Opened(options);
    EXPECT_EQ(0u, t.c_iflag & (INPCK | IGNPAR | PARMRK | ISTRIP)) << options;
  }
}

TEST(PosixDevicePresent, FollowsTheDevicePathThroughALink) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
  const std::string link = testing::TempDir() + "zendrel_present_" + std::to_string(getpid());
  std::remove(link.c_str());
  ASSERT_EQ(0, symlink(ttyname(slave), link.c_str()));
  EXPECT_TRUE(SerialPortPresent(link + ":9600,N,8,1"));
  // The device gone, its link dangles.
  close(slave);
  close(master);
  EXPECT_FALSE(SerialPortPresent(link + ":9600,N,8,1"));
  EXPECT_FALSE(SerialPortPresent(std::string("/dev/null\0x:9600", 15)));
  EXPECT_FALSE(SerialPortPresent("COM1"));  // refused by the parser
  std::remove(link.c_str());
}

TEST(PosixDeviceOpen, RefusesANameThatANulByteWouldCutShort) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
  const std::string path = ttyname(slave);
  close(slave);
  SerialConfig config;
  config.DeviceName = path + std::string("\0.old", 5);
  EXPECT_EQ(nullptr, SystemSerialPlatform()->Open("COM1:", config));
  config.DeviceName = path;
  std::unique_ptr<SerialDevice> device = SystemSerialPlatform()->Open("COM1:", config);
  EXPECT_NE(nullptr, device);
  if (device) device->Close();
  close(master);
}

}  // namespace

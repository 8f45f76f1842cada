// The POSIX device on a pseudo-terminal: the receive buffer and the read
// time-outs that the device applies itself.

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "files/serial_device.h"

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
    state.Parity = 0;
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
    uint8_t byte_size, parity, stop_bits;
    bool ok;
  } cases[] = {{5, 3, 1, true}, {8, 4, 2, true}, {8, 0, 1, false}, {9, 0, 0, false}, {4, 0, 0, false}};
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

// The serial port logic through the fake device: the open's steps and their
// failures, the line waits, at-end, read, write and close.

#include "files/serial.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/error.h"
#include "files/file_table.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_serial.h"

namespace {

using Calls = std::vector<std::string>;

// With CS0, DS0 and CD0 no line is waited for, neither at the open nor at a read, so the device
// gets no modem status calls. Most tests add it to a port name and leave lines out of the matter;
// without a DS option the limit for DSR is 1000 ms.
const std::string kQuiet = "9600,N,8,1,CS0,DS0,CD0";

// The file table outlives a single test, while the fakes are members and die with the fixture.
// Tests set up device() first and open afterwards, since the opened device works on that same
// state.
class SerialPortTest : public ::testing::Test {
 protected:
  SerialPortTest() {
    clock_.Install();
    // The polling loop does not sleep, so with a clock that stands still a wait for a missing line
    // would never end. At half a millisecond a step, a 10 ms limit spans 20 steps and a 1000 ms
    // limit 2000.
    clock_.SetAutoAdvance(0.0005);  // busy waits end after a bounded number of polls
  }
  // The destructor body runs before the members are destroyed, so an open port is closed while the
  // fake device behind it still exists. It also frees number 2 for the next test.
  ~SerialPortTest() override { CloseAllFiles(); }

  FakeSerialState& device() { return *platform_.state; }

  // Calls made after opening, with the Open itself removed.
  Calls CallsAfterOpen() const {
    // The result is the tail of the list from the mark on. The list must not be cleared between
    // MarkCalls and here, or the start would lie past its end.
    const Calls& all = platform_.state->calls;
    return Calls(all.begin() + static_cast<long>(opened_at_), all.end());
  }
  void MarkCalls() { opened_at_ = platform_.state->calls.size(); }

  FakeClock clock_;
  FakeSerialPlatform platform_;
  size_t opened_at_ = 0;
};

TEST_F(SerialPortTest, OpensWithoutLineWaitsAndLeavesTimeoutsWithCs0) {
  // Five different values in the order of the fields checked below, so that a swapped or rewritten
  // field shows.
  device().timeouts = {11, 22, 33, 44, 55};
  ASSERT_EQ(0, OpenSerialFile(2, "COM3:" + kQuiet));
  EXPECT_EQ(0, ErrorNumber());
  // The full list fixes the order of the steps. SetTimeouts is called with CS0 too, but it writes
  // back the values just read, and no GetModemStatus appears because all three waits are zero.
  EXPECT_EQ((Calls{"Open COM3", "GetProperties", "Setup 16384 16384", "GetTimeouts", "SetTimeouts",
                   "GetState", "SetState", "RaiseDtr"}),
            device().calls);
  EXPECT_EQ(11u, device().timeouts.ReadIntervalTimeout);
  EXPECT_EQ(22u, device().timeouts.ReadTotalTimeoutMultiplier);
  EXPECT_EQ(33u, device().timeouts.ReadTotalTimeoutConstant);
  EXPECT_EQ(44u, device().timeouts.WriteTotalTimeoutMultiplier);
  EXPECT_EQ(55u, device().timeouts.WriteTotalTimeoutConstant);
  EXPECT_TRUE(FileIsOpen(2));
}

TEST_F(SerialPortTest, CsSetsAnIntervalTimeoutOnlyAndKeepsTheWriteTimeouts) {
  device().timeouts = {11, 22, 33, 44, 55};
  ASSERT_EQ(0, OpenSerialFile(2, "COM3:9600,N,8,1,CS500,DS0"));
  // On Windows an interval of 500 with both read totals at zero ends a read after a 500 ms gap
  // between bytes, but sets no limit on the wait for the first byte.
  EXPECT_EQ(500u, device().timeouts.ReadIntervalTimeout);
  EXPECT_EQ(0u, device().timeouts.ReadTotalTimeoutMultiplier);
  EXPECT_EQ(0u, device().timeouts.ReadTotalTimeoutConstant);
  EXPECT_EQ(44u, device().timeouts.WriteTotalTimeoutMultiplier);
  EXPECT_EQ(55u, device().timeouts.WriteTotalTimeoutConstant);
}

// Windows reserves only COM1 to COM9 as plain names, so from 10 on the path needs the device
// prefix, which is \\.\COM10 once the C++ escapes are gone. Names without a usable number fall
// back to the first port, and the expected paths keep the exact spelling: "COM:" gives "COM1:"
// with its colon, "SER:" gives "COM1" without.
TEST_F(SerialPortTest, DevicePathFollowsThePortNumber) {
  const struct {
    const char* port_string;
    const char* path;
  } cases[] = {
      {"COM3:", "COM3"},         {"com9:", "COM9"},         {"COM10:", "\\\\.\\COM10"},
      {"COM12:", "\\\\.\\COM12"}, {"COM:", "COM1:"},         {"LPT1:", "COM1:"},
      {"SER:", "COM1"},          {"/dev/ttyUSB0:", "COM1:"},  {"COM0:", "COM1:"},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so that front() is this case's own Open.
    device().calls.clear();
    ASSERT_EQ(0, OpenSerialFile(2, c.port_string + kQuiet)) << c.port_string;
    EXPECT_EQ("Open " + std::string(c.path), device().calls.front()) << c.port_string;
    // Number 2 must be free again, or the next case's open would be refused.
    EXPECT_EQ(0, FileClose(2));
  }
}

TEST_F(SerialPortTest, PresenceIsAskedForTheDevicePathAndOpensNothing) {
  EXPECT_TRUE(SerialPortPresent("COM12:" + kQuiet));
  device().unplugged = true;
  EXPECT_FALSE(SerialPortPresent("COM3:" + kQuiet));
  EXPECT_EQ((Calls{"Present \\\\.\\COM12", "Present COM3"}), device().calls);
  // A string that the open would refuse names no device to look for.
  device().calls.clear();
  device().unplugged = false;
  // The first string has no colon, the second holds an option that is refused, and the third has Q
  // where the parity belongs.
  for (const char* port_string : {"COM1", "COM1:9600,N,8,1,IR5", "COM1:9600,Q"}) {
    EXPECT_FALSE(SerialPortPresent(port_string)) << port_string;
  }
  EXPECT_TRUE(device().calls.empty());
}

// Each direction is settled on its own: the option if it is not zero, then the first reported size
// of that direction, then its second, then 16384. With {0, 8192, 0, 2048} and no options this
// gives 8192 and 2048; with RB100 and {0, 0, 0, 512} it gives 100 from the string and 512 from the
// device.
TEST_F(SerialPortTest, QueueSizesTakeTheStringThenTheDeviceThenTheDefault) {
  const struct {
    const char* options;
    CommProperties reported;
    const char* setup;
  } cases[] = {
      {"", {0, 0, 0, 0}, "Setup 16384 16384"},
      {",RB0,TB0", {0, 0, 0, 0}, "Setup 16384 16384"},
      {"", {4096, 8192, 1024, 2048}, "Setup 4096 1024"},
      {"", {0, 8192, 0, 2048}, "Setup 8192 2048"},
      {",RB100,TB200", {4096, 8192, 1024, 2048}, "Setup 100 200"},
      {",RB100", {0, 0, 0, 512}, "Setup 100 512"},
  };
  for (const auto& c : cases) {
    device().calls.clear();
    device().properties = c.reported;
    ASSERT_EQ(0, OpenSerialFile(2, "COM1:" + kQuiet + c.options)) << c.options;
    // Index 2 is the Setup call, after Open and GetProperties.
    EXPECT_EQ(c.setup, device().calls.at(2)) << c.options;
    EXPECT_EQ(0, FileClose(2));
  }
}

// A device state with every field set against the defaults, so that each
// field the open must not touch shows when it is touched.
LineState UnusualState() {
  LineState s;
  s.BaudRate = 1;
  s.fBinary = false;
  s.fParity = true;
  s.fOutxCtsFlow = false;
  s.fOutxDsrFlow = true;
  s.fDtrControl = 2;
  s.fDsrSensitivity = false;
  s.fTXContinueOnXoff = true;
  s.fOutX = true;
  s.fInX = true;
  s.fErrorChar = true;
  s.fNull = true;
  s.fRtsControl = 3;
  s.fAbortOnError = true;
  s.XonLim = 111;
  s.XoffLim = 222;
  s.ByteSize = 4;
  s.Parity = LineParity::kMark;
  s.StopBits = 2;
  s.XonChar = 17;
  s.XoffChar = 19;
  s.ErrorChar = '?';
  s.EofChar = 26;
  s.EvtChar = 'e';
  return s;
}

TEST_F(SerialPortTest, DefaultLineStateChangesOnlyItsOwnFields) {
  device().state = UnusualState();
  // Nothing after the colon means 300 baud, even parity, 7 data bits and one stop bit, with the
  // default line waits still in force.
  ASSERT_EQ(0, OpenSerialFile(2, "COM1:"));
  const LineState& s = device().state;
  EXPECT_EQ(300u, s.BaudRate);
  EXPECT_TRUE(s.fBinary);
  // Even parity is set in the Parity field below, yet parity checking stays off until PE is given.
  EXPECT_FALSE(s.fParity);
  EXPECT_TRUE(s.fOutxCtsFlow);
  EXPECT_FALSE(s.fOutxDsrFlow);
  // The line state leaves DTR off; the line is raised by the separate RaiseDtr call that ends the
  // open.
  EXPECT_EQ(0, s.fDtrControl);
  EXPECT_TRUE(s.fDsrSensitivity);
  EXPECT_FALSE(s.fOutX);
  EXPECT_FALSE(s.fInX);
  EXPECT_FALSE(s.fNull);
  EXPECT_EQ(2, s.fRtsControl);
  EXPECT_FALSE(s.fAbortOnError);
  EXPECT_EQ(7, s.ByteSize);
  EXPECT_EQ(LineParity::kEven, s.Parity);
  // The field holds the Windows code, not the number of bits: 0 is one stop bit, 1 is one and a
  // half, 2 is two.
  EXPECT_EQ(0, s.StopBits);
  // Kept as read.
  EXPECT_TRUE(s.fTXContinueOnXoff);
  EXPECT_TRUE(s.fErrorChar);
  EXPECT_EQ(111, s.XonLim);
  EXPECT_EQ(222, s.XoffLim);
  EXPECT_EQ(17, s.XonChar);
  EXPECT_EQ(19, s.XoffChar);
  EXPECT_EQ('?', s.ErrorChar);
  EXPECT_EQ(26, s.EofChar);
  EXPECT_EQ('e', s.EvtChar);
}

// The defaults pinned by the test above are what make these rows tell something: fBinary becomes
// true without an option, so false after ASC is the option's work, and the same goes for PE, CS0,
// DT, DS0 and RS. In the parity place PE does two things, checking on and parity even. The row
// "110,N,5" names no stop bits and gets one and a half, code 1.
TEST_F(SerialPortTest, EachOptionReachesItsLineStateField) {
  const struct {
    const char* port_string;
    bool (*check)(const LineState&);
  } cases[] = {
      {"COM1:9600,N,8,1,ASC", [](const LineState& s) { return !s.fBinary; }},
      {"COM1:9600,N,8,1,LF,BIN", [](const LineState& s) { return s.fBinary; }},
      {"COM1:9600,N,8,1,PE", [](const LineState& s) { return s.fParity; }},
      {"COM1:9600,PE,8,1", [](const LineState& s) { return s.fParity && s.Parity == LineParity::kEven; }},
      {"COM1:9600,N,8,1,CS0", [](const LineState& s) { return !s.fOutxCtsFlow; }},
      {"COM1:9600,N,8,1,DT", [](const LineState& s) { return s.fDtrControl == 1; }},
      {"COM1:9600,N,8,1,DS0", [](const LineState& s) { return !s.fDsrSensitivity; }},
      {"COM1:9600,N,8,1,RS", [](const LineState& s) { return s.fRtsControl == 0; }},
      {"COM1:9600,N,8,1", [](const LineState& s) { return s.Parity == LineParity::kNone && s.ByteSize == 8; }},
      {"COM1:9600,O,8,1", [](const LineState& s) { return s.Parity == LineParity::kOdd; }},
      {"COM1:9600,E,8,1", [](const LineState& s) { return s.Parity == LineParity::kEven; }},
      {"COM1:9600,S,8,1", [](const LineState& s) { return s.Parity == LineParity::kSpace; }},
      {"COM1:9600,M,8,1", [](const LineState& s) { return s.Parity == LineParity::kMark; }},
      {"COM1:110,N,5", [](const LineState& s) { return s.StopBits == 1 && s.ByteSize == 5; }},
      {"COM1:115200,N,8,2", [](const LineState& s) { return s.StopBits == 2 && s.BaudRate == 115200; }},
      {"COM1:9600,N,264,1", [](const LineState& s) { return s.ByteSize == 8; }},  // low 8 bits
  };
  for (const auto& c : cases) {
    // The fake keeps its line state from one open to the next, so each case needs a fresh start.
    device().state = UnusualState();
    ASSERT_EQ(0, OpenSerialFile(2, c.port_string)) << c.port_string;
    EXPECT_TRUE(c.check(device().state)) << c.port_string;
    EXPECT_EQ(0, FileClose(2));
  }
}

// Setting a line state with DTR control 0 drops the line, so a raise made earlier would be undone.
// The calls are counted from the end of the list, which leaves the steps before them free to
// change.
TEST_F(SerialPortTest, RaisesDtrAfterSetStateWithAndWithoutDt) {
  for (const char* port_string : {"COM1:9600,N,8,1,DS0", "COM1:9600,N,8,1,DS0,DT"}) {
    device().calls.clear();
    ASSERT_EQ(0, OpenSerialFile(2, port_string)) << port_string;
    const Calls& calls = device().calls;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ("SetState", calls[calls.size() - 2]) << port_string;
    EXPECT_EQ("RaiseDtr", calls.back()) << port_string;
    EXPECT_EQ(0, FileClose(2));
  }
}

TEST_F(SerialPortTest, AFailedRaiseDtrIsNotLookedAt) {
  device().failing = {"RaiseDtr"};
  EXPECT_EQ(0, OpenSerialFile(2, "COM1:" + kQuiet));
}

// A failed Open gives 2, a failed query 8 and a failed setting 1. After the failure no later step
// reaches the device except Close.
TEST_F(SerialPortTest, EachFailingStepGivesItsErrorNumberAndClosesTheDevice) {
  const struct {
    const char* call;
    int32_t error;
    const char* last_call;  // the failing call, the last one to reach the device
  } cases[] = {
      {"Open", 2, "Open COM1"},           {"GetProperties", 8, "GetProperties"},
      {"Setup", 1, "Setup 16384 16384"},  {"GetTimeouts", 8, "GetTimeouts"},
      {"SetTimeouts", 1, "SetTimeouts"},  {"GetState", 8, "GetState"},
      {"SetState", 1, "SetState"},
  };
  for (const auto& c : cases) {
    device().calls.clear();
    device().failing = {c.call};
    // Reset so that the number checked below cannot be left over from the case before.
    SetErrorNumber(0);
    EXPECT_EQ(c.error, OpenSerialFile(2, "COM1:" + kQuiet)) << c.call;
    EXPECT_EQ(c.error, ErrorNumber()) << c.call;
    EXPECT_FALSE(FileIsOpen(2)) << c.call;
    EXPECT_EQ(0, device().open_devices) << c.call;
    Calls expected_tail = {c.last_call};
    // A failed Open leaves no device to close, so its own call is the last one.
    if (std::string(c.call) != "Open") expected_tail.push_back("Close");
    const Calls& calls = device().calls;
    ASSERT_GE(calls.size(), expected_tail.size()) << c.call;
    EXPECT_EQ(expected_tail, Calls(calls.end() - static_cast<long>(expected_tail.size()), calls.end()))
        << c.call;
  }
}

TEST_F(SerialPortTest, CarrierWaitComesBeforeDsrWait) {
  // Each wait passes only if it reads its own scripted status first.
  device().modem_bits = 0;
  device().modem_script = {MS_RLSD_ON, MS_DSR_ON};
  EXPECT_EQ(0, OpenSerialFile(2, "COM1:9600,N,8,1,CD100,DS100"));
  EXPECT_EQ(2u, device().Count("GetModemStatus"));
}

TEST_F(SerialPortTest, ALineNotOnFailsTheOpenWithOneAfterItsLimit) {
  // The string has no DS option, so the default limit of 1000 ms applies, which the elapsed fake
  // time below must exceed.
  device().modem_bits = MS_RLSD_ON;  // DSR never comes
  const double before = clock_.MonotonicSeconds();
  EXPECT_EQ(1, OpenSerialFile(2, "COM1:9600,N,8,1"));
  EXPECT_GT(clock_.MonotonicSeconds() - before, 1.0);
  EXPECT_FALSE(FileIsOpen(2));
  EXPECT_EQ(0, device().open_devices);
  EXPECT_EQ("Close", device().calls.back());
}

TEST_F(SerialPortTest, AFailedWaitReplacesAnEarlierError) {
  // The failed query alone would give 8. The carrier wait still runs after it, and its 1 is the
  // number that stays.
  device().failing = {"GetProperties", "GetModemStatus"};
  EXPECT_EQ(1, OpenSerialFile(2, "COM1:9600,N,8,1,CD10,DS0"));
  EXPECT_EQ(1, ErrorNumber());
  EXPECT_EQ(0, device().open_devices);
}

TEST_F(SerialPortTest, BothWaitsRunEvenAfterAFailedStep) {
  device().failing = {"SetState"};
  EXPECT_EQ(1, OpenSerialFile(2, "COM1:9600,N,8,1,CD10,DS10"));
  // One reading for each wait, as both lines are on at once; the failed SetState skips only the
  // raise of DTR.
  EXPECT_EQ(2u, device().Count("GetModemStatus"));
  EXPECT_EQ(0u, device().Count("RaiseDtr"));
}

TEST_F(SerialPortTest, RefusesBeforeTouchingTheDevice) {
  for (const char* port_string : {"COM1:9600,N,8,1,IR5", "COM1:9600,N,8,1,XX", "COM1"}) {
    EXPECT_EQ(1, OpenSerialFile(2, port_string)) << port_string;
    EXPECT_EQ(1, ErrorNumber());
  }
  // Zero, a negative number and 256 are no file numbers. The call list is never cleared in this
  // test, so the check below covers the refused strings as well.
  for (int number : {0, -1, 256}) EXPECT_EQ(1, OpenSerialFile(number, "COM1:" + kQuiet)) << number;
  EXPECT_TRUE(device().calls.empty());
}

TEST_F(SerialPortTest, SecondOpenOfANumberIsRefusedAndTheFirstKeepsWorking) {
  ASSERT_EQ(0, OpenSerialFile(2, "COM1:" + kQuiet));
  EXPECT_EQ(1, OpenSerialFile(2, "COM2:" + kQuiet));
  // Count matches the start of a call, so "Open" would count an open of COM2 too.
  EXPECT_EQ(1u, device().Count("Open"));
  device().Receive("x");
  EXPECT_EQ(0, FileAtEnd(2));
  char c = 0;
  EXPECT_EQ(0, FileGet(2, &c, 1));
  EXPECT_EQ('x', c);
}

TEST_F(SerialPortTest, ClosingTwiceGivesZeroThenOne) {
  ASSERT_EQ(0, OpenSerialFile(2, "COM1:" + kQuiet));
  EXPECT_EQ(0, FileClose(2));
  EXPECT_EQ(0, device().open_devices);
  EXPECT_EQ(1, FileClose(2));
  // The second close finds the number free and never reaches the device.
  EXPECT_EQ(1u, device().Count("Close"));
}

TEST_F(SerialPortTest, CloseAllFilesReleasesThePort) {
  ASSERT_EQ(0, OpenSerialFile(2, "COM1:" + kQuiet));
  CloseAllFiles();
  EXPECT_EQ(0, device().open_devices);
  EXPECT_FALSE(FileIsOpen(2));
}

TEST_F(SerialPortTest, AtEndAnswersPerByteUntilTheQueueIsEmpty) {
  ASSERT_EQ(0, OpenSerialFile(2, "COM1:" + kQuiet));
  // A stale number shows that a successful question sets it to 0, even when the answer is 1.
  SetErrorNumber(5);
  EXPECT_EQ(1, FileAtEnd(2));
  EXPECT_EQ(0, ErrorNumber());
  // The length is given because a plain literal would end at the zero byte. Byte 0 must not end
  // the data, and byte 255 must not pass for an end mark or for -1.
  device().Receive(std::string("a\0\xff", 3));
  std::string got;
  while (FileAtEnd(2) == 0) {
    EXPECT_EQ(0, ErrorNumber());
    char c = '#';
    size_t n = 0;
    EXPECT_EQ(0, FileGet(2, &c, 1, &n));
    EXPECT_EQ(1u, n);
    got.push_back(c);
  }
  EXPECT_EQ(std::string("a\0\xff", 3), got);
  EXPECT_EQ(1, FileAtEnd(2));
  EXPECT_EQ(0u, device().Count("GetModemStatus"));  // DS0, CD0: no line checks per byte
  EXPECT_EQ(3u, device().Count("Read 1"));
}

TEST_F(SerialPortTest, AtEndOfAFailingDeviceAnswersMinusOneAndKeepsThePortOpen) {
  ASSERT_EQ(0, OpenSerialFile(2, "COM1:" + kQuiet));
  device().failing = {"ClearError"};
  // Minus one keeps a failure apart from 1, the answer for an empty queue, which comes back once
  // the device works again.
  EXPECT_EQ(-1, FileAtEnd(2));
  EXPECT_EQ(1, ErrorNumber());
  EXPECT_TRUE(FileIsOpen(2));
  device().failing.clear();
  EXPECT_EQ(1, FileAtEnd(2));
}

TEST_F(SerialPortTest, GetAfterDsrDroppedGivesThreeAndReadsNothing) {
  ASSERT_EQ(0, OpenSerialFile(2, "COM1:9600,N,8,1"));  // DS1000
  device().Receive("z");
  // Only DSR goes off; with a byte already waiting, nothing but the line can hold the read back.
  device().modem_bits = MS_RLSD_ON | MS_CTS_ON;
  const double before = clock_.MonotonicSeconds();
  char c = '#';
  // The odd starting values show that the count is set to 0 on failure while the caller's byte is
  // left alone.
  size_t n = 7;
  EXPECT_EQ(3, FileGet(2, &c, 1, &n));
  EXPECT_EQ(3, ErrorNumber());
  EXPECT_GT(clock_.MonotonicSeconds() - before, 1.0);
  EXPECT_EQ('#', c);
  EXPECT_EQ(0u, n);
  EXPECT_EQ(0u, device().Count("Read"));
  EXPECT_TRUE(FileIsOpen(2));
}

TEST_F(SerialPortTest, GetWithDsChecksTheLineOncePerByte) {
  ASSERT_EQ(0, OpenSerialFile(2, "COM1:9600,N,8,1"));
  // The open has read the status for its own DSR wait, so counting starts after it.
  MarkCalls();
  device().Receive("q");
  char c = 0;
  EXPECT_EQ(0, FileGet(2, &c, 1));
  EXPECT_EQ((Calls{"GetModemStatus", "Read 1"}), CallsAfterOpen());
}

TEST_F(SerialPortTest, ReadAndWriteFailuresGiveThree) {
  ASSERT_EQ(0, OpenSerialFile(2, "COM1:" + kQuiet));
  device().Receive("a");
  device().failing = {"Read", "Write"};
  char c = '#';
  EXPECT_EQ(3, FileGet(2, &c, 1));
  EXPECT_EQ(3, FilePut(2, "ab", 2));
  EXPECT_EQ(3, ErrorNumber());
  EXPECT_TRUE(FileIsOpen(2));
  device().failing.clear();
  EXPECT_EQ(0, FilePut(2, "ab", 2));
  // The failed write left nothing behind, so only the second one is here.
  EXPECT_EQ("ab", device().written);
}

TEST_F(SerialPortTest, OperationsOnAFreeNumberGiveOne) {
  char c = 0;
  // At-end reports failure as -1, since 1 is already one of its answers; the others return the
  // error number itself.
  EXPECT_EQ(-1, FileAtEnd(2));
  EXPECT_EQ(1, FileGet(2, &c, 1));
  EXPECT_EQ(1, FilePut(2, "a", 1));
  EXPECT_EQ(1, FileClose(2));
}

TEST_F(SerialPortTest, WaitForLineReadsUntilTheLimitAndTreatsAFailedReadAsOff) {
  // Built straight on the shared state, so the wait is tested without the file table or an open.
  FakeSerialDevice line(platform_.state);
  device().modem_bits = MS_DSR_ON;
  EXPECT_TRUE(WaitForLine(line, MS_DSR_ON, 1000));
  EXPECT_EQ(1u, device().Count("GetModemStatus"));

  device().calls.clear();
  EXPECT_FALSE(WaitForLine(line, MS_RLSD_ON, 10));
  // Twenty half-millisecond steps fit in the 10 ms limit, so a loop that paused or gave up early
  // would fall short of this count.
  EXPECT_GT(device().Count("GetModemStatus"), 10u);  // polls without pausing

  device().calls.clear();
  device().failing = {"GetModemStatus"};
  const double before = clock_.MonotonicSeconds();
  // A failed status read does not end the wait early: polling goes on for the full 50 ms before
  // the answer is false.
  EXPECT_FALSE(WaitForLine(line, MS_DSR_ON, 50));
  EXPECT_GT(clock_.MonotonicSeconds() - before, 0.050);

  // The line comes on late, still within the limit.
  device().failing.clear();
  device().modem_bits = 0;
  // Three readings are off and the fourth is on, so the wait must go on past the first one.
  device().modem_script = {0, 0, 0, MS_DSR_ON};
  EXPECT_TRUE(WaitForLine(line, MS_DSR_ON, 1000));
  EXPECT_EQ(0u, clock_.sleeps());
}

}  // namespace

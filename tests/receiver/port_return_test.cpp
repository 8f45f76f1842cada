// The receive loop with a port that is lost (an adapter unplugged) and comes
// back: closed at once, looked for and reopened at most once a second, keys
// answered meanwhile, and no record made of bytes from both sides of a loss.

#include <memory>
#include <string>
#include <vector>

#include "files/file_table.h"
#include "receiver/zendrel_Globals.h"
#include "tests/receiver/receiver_fixture.h"

namespace {

const std::string kPort = "COM1:9600,N,8,1,CS0,DS0";
const std::string kAt = " at 14:03:22 on 10-08-2013";
const std::string kLost = "Port lost" + kAt + ": " + kPort + " (trying again every second)";
const std::string kBack = "Port back" + kAt + ": " + kPort;
// The loop pauses 25 ms per idle pass: 40 passes make the second between
// two attempts.
constexpr unsigned kPausesPerSecond = 40;

class PortReturnTest : public ReceiverTest {
 protected:
  std::string Ini(const std::string& port = kPort) {
    return "PORTSTR=" + port + "\nFILESTR=" + Path("log.txt") + "\n";
  }
  std::string Log() { return ReadFile(Path("log.txt")); }
  size_t Opens() const { return serial.state->Count("Open"); }
  // The pauses after which an open was tried, filled in while the loop runs.
  std::shared_ptr<std::vector<unsigned>> RecordOpenAttempts() {
    auto attempts = std::make_shared<std::vector<unsigned>>();
    auto opens = std::make_shared<size_t>(0);
    auto previous = clock.on_pause;
    clock.on_pause = [=](unsigned pause) {
      if (Opens() != *opens) attempts->push_back(pause);
      *opens = Opens();
      previous(pause);
    };
    return attempts;
  }
};

TEST_F(PortReturnTest, ALostPortIsClosedAtOnceAndReceivingGoesOnWhenItIsBack) {
  serial.state->Receive("before\r");
  AtPause(2, [this] { serial.state->Unplug(); });
  AtPause(4, [this] {
    // Closed on the pass that found it gone, long before any new attempt.
    EXPECT_EQ(0, serial.state->open_devices);
    EXPECT_FALSE(FileIsOpen(2));
    EXPECT_EQ(1u, Opens());
  });
  AtPause(10, [this] { serial.state->Plug(); });
  AtPause(2 * kPausesPerSecond, [this] {
    EXPECT_EQ(1, serial.state->open_devices);
    serial.state->Receive("after\r");
  });
  AtPause(3 * kPausesPerSecond, [this] { keys.PushChar(27); });
  EXPECT_EQ(kExitKeyPressed, Run(Ini()));
  EXPECT_EQ(Lines({"before", kLost, kBack, "after", "Normal exit, User pressed exit key"}), Console());
  // The console lines about the port never reach the log.
  EXPECT_EQ("before\r\nafter\r\nExit Code: 50" + kAt + "\r\n", Log());
  EXPECT_EQ(2u, Opens());
  EXPECT_EQ(0, serial.state->open_devices);
}

TEST_F(PortReturnTest, ADeviceThatCannotComeBackIsNeverOpenedAgain) {
  // A pseudo-terminal's number is given to the next terminal opened: what
  // appears under the old name is someone else's.
  serial.state->can_return = false;
  serial.state->Receive("before\r");
  AtPause(2, [this] { serial.state->Unplug(); });
  AtPause(10, [this] {
    serial.state->Plug();
    serial.state->Receive("typed by someone else\r");
  });
  AtPause(5 * kPausesPerSecond, [this] { keys.PushChar('?'); });
  AtPause(5 * kPausesPerSecond + 5, [this] { keys.PushChar(27); });
  EXPECT_EQ(kExitKeyPressed, Run(Ini()));
  EXPECT_EQ(Lines({"before", "Port lost" + kAt + ": " + kPort + " (a pseudo-terminal does not come back)",
                   Globals.StatusStr, "Normal exit, User pressed exit key"}),
            Console());
  EXPECT_EQ("before\r\nExit Code: 50" + kAt + "\r\n", Log());
  EXPECT_EQ(1u, Opens());
  EXPECT_EQ(0u, serial.state->Count("Present"));
  EXPECT_EQ(0, serial.state->open_devices);
}

TEST_F(PortReturnTest, AMissingDeviceIsOnlyLookedForAndAFailingOpenIsTriedOnceASecond) {
  AtPause(2, [this] { serial.state->Unplug(); });
  AtPause(2 + 5 * kPausesPerSecond, [this] {
    // Five seconds gone: looked for about once a second, never opened.
    EXPECT_GE(serial.state->Count("Present"), 4u);
    EXPECT_LE(serial.state->Count("Present"), 5u);
    EXPECT_EQ(1u, Opens());
    serial.state->Plug();
    serial.state->failing.insert("Open");
  });
  AtPause(2 + 10 * kPausesPerSecond, [this] {
    EXPECT_GE(Opens() - 1, 4u);
    EXPECT_LE(Opens() - 1, 5u);
    serial.state->failing.clear();
  });
  AtPause(2 + 12 * kPausesPerSecond, [this] { keys.PushChar(27); });
  EXPECT_EQ(kExitKeyPressed, Run(Ini()));
  EXPECT_EQ(Lines({kLost, kBack, "Normal exit, User pressed exit key"}), Console());
}

TEST_F(PortReturnTest, KeysAnswerWhileThePortIsGoneAndTheExitCloses) {
  AtPause(2, [this] { serial.state->Unplug(); });
  AtPause(5, [this] { keys.PushChar('?'); });
  AtPause(8, [this] { keys.PushChar(27); });
  EXPECT_EQ(kExitKeyPressed, Run(Ini()));
  // No complaint about closing the port that was closed when it was lost.
  EXPECT_EQ(Lines({kLost, Globals.StatusStr, "Normal exit, User pressed exit key"}), Console());
  EXPECT_EQ("Exit Code: 50" + kAt + "\r\n", Log());
  EXPECT_EQ(0, serial.state->open_devices);
}

TEST_F(PortReturnTest, TheLineThatTheLossCutsOffIsShownButNeverJoinedToWhatFollows) {
  serial.state->Receive("1\r12.");
  AtPause(2, [this] {
    serial.state->Unplug();
    serial.state->Plug();
  });
  AtPause(2 * kPausesPerSecond, [this] { serial.state->Receive("5\r13.0\r"); });
  AtPause(3 * kPausesPerSecond, [this] { keys.PushChar(27); });
  EXPECT_EQ(kExitKeyPressed, Run(Ini()));
  EXPECT_EQ(Lines({"1",
                   "Port lost" + kAt + ": " + kPort +
                       " (trying again every second; unfinished line not logged: \"12.\")",
                   kBack, "5", "13.0", "Normal exit, User pressed exit key"}),
            Console());
  EXPECT_EQ("1\r\n5\r\n13.0\r\nExit Code: 50" + kAt + "\r\n", Log());
}

TEST_F(PortReturnTest, AnAttemptWithLineWaitsLeavesTheKeysAWholeSecond) {
  // DS1000: every attempt waits a second for a DSR that never comes.
  clock.SetAutoAdvance(0.0001);
  std::shared_ptr<std::vector<unsigned>> attempts = RecordOpenAttempts();
  AtPause(2, [this] {
    serial.state->Unplug();
    serial.state->Plug();
    serial.state->modem_bits = 0;
  });
  AtPause(2 + 8 * kPausesPerSecond, [this] { keys.PushChar(27); });
  EXPECT_EQ(kExitKeyPressed, Run(Ini("COM1:9600,N,8,1,CS0")));
  // The first entry is the run's own open.
  ASSERT_GE(attempts->size(), 4u);
  for (size_t i = 2; i < attempts->size(); ++i) {
    EXPECT_GE((*attempts)[i] - (*attempts)[i - 1], kPausesPerSecond - 1) << i;
  }
  EXPECT_EQ(0, serial.state->open_devices);
}

}  // namespace

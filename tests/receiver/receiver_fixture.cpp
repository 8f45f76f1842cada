// The receiver fixture: fresh globals, fakes installed, and runs driven to an end.

#include "tests/receiver/receiver_fixture.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include "console/keys.h"
#include "receiver/zendrel.h"
#include "receiver/zendrel_Functions.h"
#include "receiver/zendrel_Globals.h"

namespace {
// Pause number at which SetUp's handler breaks off a run. Pauses are counted over the whole test,
// not per run, because the clock lives as long as the test does.
constexpr unsigned kRunawayPauses = 100000;
}

// The count goes up before the callback, so on_pause gets 1 for the first pause.
void ScriptedClock::Sleep(unsigned milliseconds) {
  FakeClock::Sleep(milliseconds);
  ++pauses;
  if (on_pause) on_pause(pauses);
}

int32_t FailingEntry::Print(const char* data, size_t size) {
  if (print_error != 0) return print_error;
  printed->append(data, size);
  return 0;
}

// The line is emptied before the error check, so a failing read hands back no stale text. Once the
// scripted lines are used up, a read succeeds with an empty line.
int32_t FailingEntry::LineInput(std::string* line) {
  line->clear();
  if (line_error != 0) return line_error;
  if (!lines.empty()) {
    *line = lines.front();
    lines.erase(lines.begin());
  }
  return 0;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

void ReceiverTest::SetUp() {
  CloseAllFiles();
  ResetKeyState();
  Globals = GlobalsRecord();
  ResetFileNameBuilder();
  SetCommandLine(std::vector<std::string>{"Zendrel"});
  clock.Install();
  // A run that a faulty loop would never end is stopped by the device,
  // plugged in again and working if a test had taken it away.
  clock.on_pause = [this](unsigned pause) {
    if (pause == kRunawayPauses) {
      ADD_FAILURE() << "receive loop did not end";
      serial.state->failing.clear();
      serial.state->Plug();
      serial.state->Receive("\x04");
    }
  };
  static std::atomic<int> serial_number{0};
  // The counter restarts at 0 in each process, so an earlier run may have left a folder of the
  // same name; it is removed before use.
  scratch = std::filesystem::temp_directory_path() /
            ("zendrel_receiver_" + std::to_string(serial_number++) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(scratch);
  INITALIZEGLOBALS();
  // Discards what the setup may have printed, so a test's first Console() holds only its own
  // output.
  Console();
}

void ReceiverTest::TearDown() {
  CloseAllFiles();
  ResetKeyState();
  SetClock(nullptr);
  // With an error code the removal does not throw, so a folder that cannot be deleted does not
  // fail the test.
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

// Each call wraps the handler set before it, so several actions can be scripted and SetUp's
// runaway stop stays in the chain. Of two actions for the same pause, the one added last runs
// first.
void ReceiverTest::AtPause(unsigned n, std::function<void()> action) {
  auto previous = clock.on_pause;
  clock.on_pause = [=](unsigned pause) {
    if (pause == n) action();
    previous(pause);
  };
}

std::string ReceiverTest::Path(const std::string& name) const {
  return (scratch / name).string();
}

void ReceiverTest::WriteFile(const std::string& path, const std::string& bytes) const {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string ReceiverTest::ReadFile(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ReceiverTest::WriteIni(const std::string& text) {
  std::string path = Path("test.ini");
  WriteFile(path, text);
  SetCommandLine(std::vector<std::string>{"Zendrel", path});
  return path;
}

int ReceiverTest::LoadIni(const std::string& text) {
  WriteIni(text);
  int status = READINIFILE();
  if (status != 0) return status;
  return EVALGLOBALS();
}

int ReceiverTest::Run(const std::string& ini_text) {
  std::string ini = Path("run.ini");
  WriteFile(ini, ini_text);
  std::string program = Path("Zendrel");
  // argv points into the two local strings, which must outlive the run. The closing nullptr is not
  // part of the count of 2.
  std::vector<char*> argv = {&program[0], &ini[0], nullptr};
  return ZendrelRun(2, argv.data(), false);
}

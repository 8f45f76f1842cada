#pragma once
// The receiver's test bench: fake clock, console, keyboard and serial
// device installed, the Globals record at its defaults, no file open, and
// a scratch folder for INI and log files.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/exit_status.h"
#include "files/file_table.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_console_input.h"
#include "tests/fakes/fake_console_output.h"
#include "tests/fakes/fake_serial.h"

// A clock whose pauses let a test act while the receive loop idles: a key
// press or more data "arriving" during the n-th pause.
class ScriptedClock : public FakeClock {
 public:
  void Sleep(unsigned milliseconds) override;
  std::function<void(unsigned pause)> on_pause;
  unsigned pauses = 0;
};

// A log or port entry whose operations fail on demand (error numbers as
// a full disk or a stuck device would give them).
class FailingEntry : public OpenFile {
 public:
  explicit FailingEntry(FileKind kind) : kind_(kind) {}
  FileKind Kind() const override { return kind_; }
  int AtEnd() override { return at_end; }
  int32_t Print(const char* data, size_t size) override;
  int32_t Flush() override { return flush_error; }
  int32_t LineInput(std::string* line) override;
  int32_t Close() override { return close_error; }

  int at_end = 1;  // non-zero: no data waiting
  int32_t print_error = 0;
  int32_t flush_error = 0;
  int32_t close_error = 0;
  int32_t line_error = 0;
  std::vector<std::string> lines;  // served by LineInput
  std::shared_ptr<std::string> printed = std::make_shared<std::string>();

 private:
  FileKind kind_;
};

class ReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const;  // inside the scratch folder
  void WriteFile(const std::string& path, const std::string& bytes) const;
  std::string ReadFile(const std::string& path) const;
  // Writes the INI text and makes it the file GETINIFILENAME finds.
  std::string WriteIni(const std::string& text);
  // Reads and checks the INI text as a run does; returns EVALGLOBALS' status
  // (or READINIFILE's when that fails).
  int LoadIni(const std::string& text);
  // A whole run through the entry, argv = {program, ini path}.
  int Run(const std::string& ini_text);

  // During the n-th idle pause of the receive loop, do something.
  void AtPause(unsigned n, std::function<void()> action);

  // Console text since the last call.
  std::string Console() { return console.Take(); }

  ScriptedClock clock;
  FakeConsoleOutput console;
  FakeConsoleInput keys;
  FakeSerialPlatform serial;
  std::filesystem::path scratch;
};

// CR LF joined console lines: Lines({"a", "b"}) == "a\r\nb\r\n".
std::string Lines(const std::vector<std::string>& lines);

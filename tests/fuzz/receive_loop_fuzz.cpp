// The receive loop fed any device bytes (then an EOT, so that it ends),
// logging to the in-memory disk: every record holds only bytes 9 and 32 to
// 126 and is never empty, the records are exactly the lines of the bytes,
// the console shows each of them, and the run ends with 51 and a closing
// line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/file_table.h"
#include "files/serial.h"
#include "receiver/zendrel_Functions.h"
#include "receiver/zendrel_Globals.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_console_input.h"
#include "tests/fakes/fake_console_output.h"
#include "tests/fakes/fake_disk.h"
#include "tests/fakes/fake_serial.h"

namespace {

// The lines the bytes hold up to the first EOT, as the loop must gather them.
std::vector<std::string> ExpectedLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b == 9 || (b >= 32 && b <= 126)) line += c;
    if ((b == 13 || b == 10 || b == 4) && !line.empty()) {
      lines.push_back(line);
      line.clear();
    }
    if (b == 4) break;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = std::string(reinterpret_cast<const char*>(data), size) + "\x04";
  FakeClock clock;
  clock.Set(2013, 10, 8, 14, 3, 22);
  clock.Install();
  FakeDisk disk;
  FakeConsoleOutput console;
  FakeConsoleInput keys;
  FakeSerialPlatform serial;
  serial.state->Receive(bytes);

  Globals = GlobalsRecord();
  INITALIZEGLOBALS();
  Globals.PortStr = "COM1:9600,N,8,1,CS0,DS0";
  Globals.FileStr = "log.txt";
  Globals.LogToFile = 1;
  if (OPENCOMMUNICATIONS() != 0) std::abort();
  console.Take();
  COMMUNICATIONS();
  if (CLOSECOMMUNICATIONS() != 51) std::abort();
  SetClock(nullptr);

  std::string expected_log;
  std::string expected_console;
  for (const std::string& line : ExpectedLines(bytes)) {
    if (line.empty()) std::abort();
    for (char c : line) {
      unsigned char b = static_cast<unsigned char>(c);
      if (!(b == 9 || (b >= 32 && b <= 126))) std::abort();
    }
    expected_log += line + "\r\n";
    expected_console += line + "\r\n";
  }
  expected_log += "Exit Code: 51 at 14:03:22 on 10-08-2013\r\n";
  expected_console += "Normal exit, EOT recieved in data stream\r\n";
  if (disk.Content("log.txt") != expected_log) std::abort();
  if (console.text != expected_console) std::abort();
  CloseAllFiles();
  return 0;
}

// A whole INI file of any bytes, read by READINIFILE from the in-memory
// disk: the read must end (no stall on long lines, byte 26 or a missing
// last line end), close the file, print nothing, and leave only settings
// the rules can produce.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/file_table.h"
#include "receiver/ini_values.h"
#include "receiver/zendrel_Functions.h"
#include "receiver/zendrel_Globals.h"
#include "tests/fakes/fake_console_output.h"
#include "tests/fakes/fake_disk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FakeDisk disk;
  FakeConsoleOutput console;
  disk.Put("fuzz.ini", std::string(reinterpret_cast<const char*>(data), size));
  SetCommandLine(std::vector<std::string>{"Zendrel", "fuzz.ini"});
  Globals = GlobalsRecord();
  INITALIZEGLOBALS();
  console.Take();
  if (READINIFILE() != 0) std::abort();
  if (!console.text.empty()) std::abort();  // unusable lines are skipped silently
  if (FileIsOpen(1) || disk.OpenHandles() != 0) std::abort();
  const GlobalsRecord& g = Globals;
  if (g.SwitchHrs < 0 || g.SwitchHrs > 24) std::abort();
  if (g.Eol != "\r\n" && g.Eol != "\n" && g.Eol != "\r") std::abort();
  if (g.Delimiter.size() > static_cast<size_t>(kMaxDelimiterSpaces)) std::abort();
  if (!(g.ExitKey == 0 || g.ExitKey == 24 || g.ExitKey == 27 || (g.ExitKey >= 32 && g.ExitKey <= 126))) {
    std::abort();
  }
  if ((g.ApndTime != 0 && g.ApndTime != 1) || (g.StdOut != 0 && g.StdOut != 1)) std::abort();
  if (g.LogToFile == 0 && !g.FileStr.empty()) std::abort();
  return 0;
}

// Pellumar: shows the code of every key pressed, the value that the
// receiver's exit-key setting is compared with. Ends on Escape.

#include <cstdint>
#include <string>

#include "console/console_input.h"
#include "console/error.h"
#include "console/exit_status.h"
#include "console/keys.h"
#include "console/runtime.h"
#include "files/file_table.h"

int main() {
  SetErrorModule("Pellumar");
  SetErrorProcedure("");
  StartRuntimeServices();
  RegisterConsoleRestore();
  RegisterFileExitHooks();

  FilePrint(0, "This is to help identy keycodes.", true);
  FilePrint(0, "Press any key (or combination).", true);
  FilePrint(0, "The program will print the ASC() code for the key.", true);
  FilePrint(0, "Press the 'Escape Key' (upper Left on the keyboard) to exit.", true);

  // Keys pressed before the loop are not the user's answer.
  while (!PollKey().empty()) {
  }

  // Signed on purpose: 128 to 255, and so every extended key, show negative.
  int8_t last_code = 0;
  while (last_code != 27) {
    const std::string key = PollKey();
    last_code = static_cast<int8_t>(key.empty() ? 0 : static_cast<unsigned char>(key[0]));
    if (last_code == 0) continue;
    FilePrint(0, "Asc code: " + std::to_string(last_code), false);
    if (last_code > 32 && last_code < 127) {
      FilePrint(0, std::string("  =  ") + static_cast<char>(last_code), true);
    } else {
      FilePrint(0, "", true);
    }
  }
  EndProcess(kExitSuccess);
}

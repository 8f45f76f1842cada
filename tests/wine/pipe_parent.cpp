// pipe_parent: runs a program with its standard output and error one
// Windows pipe, as a Windows parent (`prog 2>&1 | more`) gives it, for the
// Wine tests: a pipe that Wine makes itself, whose writes can be cancelled,
// unlike those to a pipe that a Linux parent passed in.
//
//   pipe_parent unread COMMAND [ARGUMENT...]
//       Reads nothing until COMMAND has ended, then all it left.
//   pipe_parent slow COMMAND [ARGUMENT...]
//       Reads at most 2048 bytes every 30 ms until COMMAND has ended.
//
// What was read goes to this program's standard output. Exit status:
// COMMAND's, or 98 when it could not be started, 99 when it had not ended
// 60 s after its start (it is then ended).

#include <windows.h>

#include <string>

namespace {

void CopyOut(const char* data, DWORD size) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), data, size, &written, nullptr);
}

// Takes what the pipe holds now; false once its writer is gone.
bool ReadSome(HANDLE pipe, DWORD most) {
  DWORD waiting = 0;
  if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) return false;
  if (waiting == 0) return true;
  char buffer[65536];
  DWORD got = 0;
  if (!ReadFile(pipe, buffer, waiting < most ? waiting : most, &got, nullptr)) return false;
  CopyOut(buffer, got);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const bool slow = std::wstring(argv[1]) == L"slow";
  std::wstring command;
  for (int i = 2; i < argc; ++i) {
    if (i > 2) command += L' ';
    command += L'"' + std::wstring(argv[i]) + L'"';
  }
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return 98;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION child = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &child)) {
    return 98;
  }
  CloseHandle(write_end);
  const ULONGLONG give_up = GetTickCount64() + 60000;
  DWORD status = 99;
  if (slow) {
    while (ReadSome(read_end, 2048) && GetTickCount64() < give_up) Sleep(30);
  }
  if (WaitForSingleObject(child.hProcess, 60000) != WAIT_OBJECT_0 || GetTickCount64() > give_up) {
    TerminateProcess(child.hProcess, 99);
  } else {
    GetExitCodeProcess(child.hProcess, &status);
  }
  while (ReadSome(read_end, 65536)) {
  }
  return static_cast<int>(status);
}

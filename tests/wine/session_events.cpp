// session_events: what the Windows system does to a running program at the
// end of its console or of a session, for the Wine tests.
//
//   session_events control IMAGE TYPE
//       Sends the console control event TYPE (2 close, 5 log-off,
//       6 shut-down) to the one running process whose image is IMAGE, as
//       Windows sends it: a thread started in that process at the system's
//       control routine. Exit status 0 when sent, 3 when no such process
//       runs, 4 when it could not be sent.
//   session_events station COMMAND [ARGUMENT...]
//       Runs COMMAND on a window station of its own that is not visible, as
//       a service's program runs, with this program's standard handles, and
//       ends with its exit status (4 when it could not be started).

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

DWORD FindProcess(const wchar_t* image) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, image) == 0) found = entry.th32ProcessID;
  }
  CloseHandle(snapshot);
  return found;
}

int SendControl(const wchar_t* image, DWORD type) {
  const DWORD id = FindProcess(image);
  if (id == 0) return 3;
  // The control routine lies at the same address in every process: the
  // system's libraries are loaded at one base for all of them.
  auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
  HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION |
                                   PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ,
                               FALSE, id);
  if (routine == nullptr || process == nullptr) return 4;
  HANDLE thread = CreateRemoteThread(process, nullptr, 0, routine,
                                     reinterpret_cast<void*>(static_cast<INT_PTR>(type)), 0, nullptr);
  CloseHandle(process);
  if (thread == nullptr) return 4;
  CloseHandle(thread);
  return 0;
}

// The command line of this program from its third argument on, as given.
std::wstring CommandAfterTwoArguments() {
  const wchar_t* line = GetCommandLineW();
  for (int skipped = 0; skipped < 2; ++skipped) {
    bool quoted = false;
    while (*line != L'\0' && (quoted || (*line != L' ' && *line != L'\t'))) {
      if (*line == L'"') quoted = !quoted;
      ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
  }
  return line;
}

int RunOnHiddenStation() {
  HWINSTA own = GetProcessWindowStation();
  HWINSTA station = CreateWindowStationW(L"ZendrelServiceStation", 0, WINSTA_ALL_ACCESS, nullptr);
  if (station == nullptr || !SetProcessWindowStation(station)) return 4;
  HDESK desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  SetProcessWindowStation(own);
  if (desktop == nullptr) return 4;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  wchar_t desktop_name[] = L"ZendrelServiceStation\\Default";
  startup.lpDesktop = desktop_name;
  std::wstring command = CommandAfterTwoArguments();
  PROCESS_INFORMATION child = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &child)) {
    return 4;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 4;
  GetExitCodeProcess(child.hProcess, &status);
  return static_cast<int>(status);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wcscmp(argv[1], L"control") == 0) {
    return SendControl(argv[2], static_cast<DWORD>(_wtoi(argv[3])));
  }
  if (argc >= 3 && std::wcscmp(argv[1], L"station") == 0) return RunOnHiddenStation();
  std::fputs("usage: session_events control IMAGE TYPE | station COMMAND [ARGUMENT...]\n", stderr);
  return 2;
}

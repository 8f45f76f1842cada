// exit_state_child LOG STATE
//
// A program in one of the states that Ctrl+C must end promptly. It registers
// zendrel_Functions / COMMUNICATIONS, starts the run-time services, appends
// the flushed record "before the end" to LOG as file number 3, says "ready"
// on standard output once it is in the state, and stays there:
//   linewait    a serial read waiting for DSR (limit 600 s)
//   read        a serial read blocked in the device for good
//   write       a serial write blocked in the device for good
//   console     prints lines to a standard output that the parent stops
//               reading, with a flushed log record every 100 lines
//   switch      closes and reopens the log around every record, as the
//               hourly switch does
// Whatever it would print after a failure goes to standard output, where
// the parent expects nothing after "ready".

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "console/console_input.h"
#include "console/error.h"
#include "console/runtime.h"
#include "console/write_all.h"
#include "files/file_table.h"
#include "files/serial.h"
#include "files/serial_device.h"

namespace {

constexpr int kPort = 2;
constexpr int kLog = 3;

void SayReady() { WriteAll(1, "ready\n", 6); }

void WriteRecord(const std::string& text) {
  FilePrint(kLog, text, true);
  FileStream(kLog).Flush();
}

[[noreturn]] void BlockForGood() {
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) never.wait(lock);
}

// A device whose DSR is on for the open and then never again.
class DsrDropsDevice : public SerialDevice {
 public:
  bool GetProperties(CommProperties*) override { return true; }
  bool Setup(uint32_t, uint32_t) override { return true; }
  bool GetTimeouts(CommTimeouts*) override { return true; }
  bool SetTimeouts(const CommTimeouts&) override { return true; }
  bool GetState(LineState*) override { return true; }
  bool SetState(const LineState&) override { return true; }
  bool RaiseDtr() override { return true; }
  bool GetModemStatus(uint32_t* bits) override {
    *bits = reads_ == 0 ? MS_DSR_ON : 0;
    if (++reads_ == 2) SayReady();  // the read's own wait has begun
    return true;
  }
  bool ClearError(uint32_t* waiting) override {
    *waiting = 1;
    return true;
  }
  bool Read(char*, uint32_t, uint32_t* got) override {
    *got = 0;
    return true;
  }
  bool Write(const char*, uint32_t, uint32_t* written) override {
    *written = 0;
    return true;
  }
  void Close() override {}

 private:
  unsigned long reads_ = 0;
};

class DsrDropsPlatform : public SerialPlatform {
 public:
  std::unique_ptr<SerialDevice> Open(const std::string&, const SerialConfig&) override {
    return std::make_unique<DsrDropsDevice>();
  }
  bool Present(const std::string&, const SerialConfig&) override { return true; }
  bool CanReturn(const std::string&, const SerialConfig&) override { return true; }
};

// A port whose read and write never come back.
class StuckPort : public OpenFile {
 public:
  FileKind Kind() const override { return FileKind::Serial; }
  int AtEnd() override { return 0; }
  int32_t Get(char*, size_t, size_t* got) override {
    *got = 0;
    SayReady();
    BlockForGood();
  }
  int32_t Put(const char*, size_t) override {
    SayReady();
    BlockForGood();
  }
  int32_t Close() override { return 0; }
};

int Fail(const char* what) {
  std::fprintf(stderr, "exit_state_child: %s\n", what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  SetErrorModule("zendrel");
  SetErrorProcedure("");
  StartRuntimeServices();
  RegisterConsoleRestore();
  RegisterFileExitHooks();
  if (argc < 3) return Fail("usage: exit_state_child LOG STATE");
  const std::string log = argv[1];
  const std::string state = argv[2];
  if (OpenDiskFile(log, FileMode::Append, kLog) != 0) return Fail("cannot open the log");
  ErrorScope scope("zendrel_Functions", "COMMUNICATIONS");
  WriteRecord("before the end");

  char byte = 0;
  if (state == "linewait") {
    static DsrDropsPlatform platform;
    SetSerialPlatform(&platform);
    if (OpenSerialFile(kPort, "COM1:9600,N,8,1,DS600000") != 0) return Fail("cannot open the port");
    FileGet(kPort, &byte, 1);
    FilePrint(0, "***Fatal Error*** reading com port", true);
  }
  if (state == "read" || state == "write") {
    if (InstallFileEntry(kPort, std::make_unique<StuckPort>()) != 0) return Fail("cannot install the port");
    const int32_t error = state == "read" ? FileGet(kPort, &byte, 1) : FilePut(kPort, "x", 1);
    FilePrint(0, "failed with " + std::to_string(error), true);
  }
  if (state == "console") {
    SayReady();
    const std::string filler(200, '.');
    for (unsigned long n = 0;; ++n) {
      FilePrint(0, "line " + std::to_string(n) + " " + filler, true);
      if (n % 100 == 0) WriteRecord("record " + std::to_string(n / 100));
    }
  }
  if (state == "switch") {
    const std::string filler(200, '.');
    SayReady();
    for (unsigned long n = 0;; ++n) {
      if (FileClose(kLog) != 0 || OpenDiskFile(log, FileMode::Append, kLog) != 0) {
        FilePrint(0, "switch failed", true);
      }
      WriteRecord("record " + std::to_string(n) + " " + filler + " end");
    }
  }
  for (;;) {
    char b = 0;
    FileGet(kPort, &b, 1);  // waits on the closed table once the process ends
  }
}

// The serial port as a file-table entry: the open with its queue sizes,
// line state, time-outs and line waits, the at-end test, read, write and
// close, written once against the SerialDevice seam.

#include "files/serial.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "console/clock.h"
#include "console/error.h"
#include "console/runtime.h"
#include "files/file_table.h"

namespace {

constexpr uint32_t kDefaultQueueSize = 16384;

constexpr uint8_t kDtrControlDisable = 0;
constexpr uint8_t kDtrControlEnable = 1;
constexpr uint8_t kRtsControlDisable = 0;
constexpr uint8_t kRtsControlHandshake = 2;

uint32_t ChooseQueueSize(uint32_t asked, uint32_t current, uint32_t maximum) {
  if (asked != 0) return asked;
  if (current != 0) return current;
  if (maximum != 0) return maximum;
  return kDefaultQueueSize;
}

void ApplyConfig(const SerialConfig& c, LineState* s) {
  s->BaudRate = c.Speed;
  s->fBinary = !c.AsciiFlag;
  s->fParity = c.PeFlag;
  s->fOutxCtsFlow = c.CsTimeout != 0;
  s->fOutxDsrFlow = false;
  s->fDtrControl = c.DtFlag ? kDtrControlEnable : kDtrControlDisable;
  s->fDsrSensitivity = c.DsTimeout != 0;
  s->fOutX = false;
  s->fInX = false;
  s->fNull = false;
  s->fRtsControl = c.RsFlag ? kRtsControlDisable : kRtsControlHandshake;
  s->fAbortOnError = false;
  s->ByteSize = static_cast<uint8_t>(c.DataBits & 0xFF);
  s->Parity = c.ParityCode;
  s->StopBits = static_cast<uint8_t>(c.StopBitsCode);
}

int64_t WholeMilliseconds(double seconds) { return static_cast<int64_t>(std::trunc(seconds * 1000.0)); }

bool ReadBit(SerialDevice& device, uint32_t status_bit) {
  uint32_t bits = 0;
  if (!device.GetModemStatus(&bits)) return false;
  return (bits & status_bit) != 0;
}

// Carrier detect first, then DSR; each wait that is asked for is made.
bool LineWaitsPass(SerialDevice& device, const SerialConfig& c) {
  bool ok = true;
  if (c.CdTimeout != 0 && !WaitForLine(device, MS_RLSD_ON, c.CdTimeout)) ok = false;
  if (c.DsTimeout != 0 && !WaitForLine(device, MS_DSR_ON, c.DsTimeout)) ok = false;
  return ok;
}

// Runs the configuration steps of opening; 0 or the error number of the
// first step that failed.
int32_t Configure(SerialDevice& device, const SerialConfig& c) {
  CommProperties properties;
  if (!device.GetProperties(&properties)) return kNoPrivileges;
  const uint32_t rx = ChooseQueueSize(c.RxQueueSize, properties.CurrentRxQueue, properties.MaxRxQueue);
  const uint32_t tx = ChooseQueueSize(c.TxQueueSize, properties.CurrentTxQueue, properties.MaxTxQueue);
  if (!device.Setup(rx, tx)) return kIllegalFunctionCall;

  CommTimeouts timeouts;
  if (!device.GetTimeouts(&timeouts)) return kNoPrivileges;
  if (c.CsTimeout != 0) {
    timeouts.ReadIntervalTimeout = c.CsTimeout;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
  }
  if (!device.SetTimeouts(timeouts)) return kIllegalFunctionCall;

  LineState state;
  if (!device.GetState(&state)) return kNoPrivileges;
  ApplyConfig(c, &state);
  if (!device.SetState(state)) return kIllegalFunctionCall;
  // DTR is on after opening whatever the DTR control says; the result of
  // raising it is not looked at (some devices have no DTR line).
  device.RaiseDtr();
  return 0;
}

class SerialPort : public OpenFile {
 public:
  SerialPort(std::unique_ptr<SerialDevice> device, SerialConfig config)
      : device_(std::move(device)), config_(std::move(config)) {}
  ~SerialPort() override { Release(); }

  FileKind Kind() const override { return FileKind::Serial; }

  int AtEnd() override {
    if (!device_) {
      SetErrorNumber(kIllegalFunctionCall);
      return -1;
    }
    uint32_t waiting = 0;
    if (!device_->ClearError(&waiting)) {
      SetErrorNumber(kIllegalFunctionCall);
      return -1;
    }
    SetErrorNumber(0);
    return waiting == 0 ? 1 : 0;
  }

  int32_t Get(char* buffer, size_t count, size_t* got) override {
    if (got != nullptr) *got = 0;
    if (!device_) return kIllegalFunctionCall;
    if (!LineWaitsPass(*device_, config_)) return kFileIoError;
    const uint32_t asked = count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
    uint32_t read = 0;
    if (!device_->Read(buffer, asked, &read)) return kFileIoError;
    if (got != nullptr) *got = read;
    return 0;
  }

  int32_t Put(const char* buffer, size_t count) override {
    if (!device_) return kIllegalFunctionCall;
    if (!LineWaitsPass(*device_, config_)) return kFileIoError;
    while (count > 0) {
      const uint32_t chunk = count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
      uint32_t written = 0;
      if (!device_->Write(buffer, chunk, &written) || written != chunk) return kFileIoError;
      buffer += chunk;
      count -= chunk;
    }
    return 0;
  }

  int32_t Close() override {
    Release();
    return 0;
  }

 private:
  void Release() {
    if (device_) {
      device_->Close();
      device_.reset();
    }
  }

  std::unique_ptr<SerialDevice> device_;
  SerialConfig config_;
};

// The Windows device path of a port: "COM1:" (colon and all) for a name
// that carried no number, COM3 for ports below 10, \\.\COM12 from 10 on (the
// short form names only COM1 to COM9).
std::string DevicePath(const SerialConfig& c) {
  if (c.PortNumber == 0) return "COM1:";
  std::string name = c.DeviceName.substr(0, c.DeviceName.find(':'));
  if (c.PortNumber >= 10) name = "\\\\.\\" + name;
  return name;
}

}  // namespace

bool WaitForLine(SerialDevice& device, uint32_t status_bit, uint32_t limit_ms) {
  const int64_t start = WholeMilliseconds(SecondsTimer());
  bool on = ReadBit(device, status_bit);
  for (;;) {
    const int64_t elapsed = WholeMilliseconds(SecondsTimer()) - start;
    if (elapsed > static_cast<int64_t>(limit_ms)) return on;
    if (on) return true;
    if (ExitProcessingStarted()) return false;  // Ctrl+C must not wait out the limit
    on = ReadBit(device, status_bit);
  }
}

int32_t OpenSerialFile(int number, const std::string& port_spec) {
  if (number < 1 || number > 255 || FileIsOpen(number)) return SetErrorNumber(kIllegalFunctionCall);

  SerialConfig config;
  if (ParsePortSpec(port_spec, &config) != 0) return SetErrorNumber(kIllegalFunctionCall);
  if (config.IrValue != 0) return SetErrorNumber(kIllegalFunctionCall);

  const std::string path = DevicePath(config);
  std::unique_ptr<SerialDevice> device = CurrentSerialPlatform()->Open(path, config);
  if (!device) return SetErrorNumber(kFileNotFound);

  int32_t error = Configure(*device, config);
  // The line waits run even after a failed configuration step; a line that
  // is not on replaces that step's error number.
  if (!LineWaitsPass(*device, config)) error = kIllegalFunctionCall;
  if (error != 0) {
    device->Close();
    return SetErrorNumber(error);
  }

  auto entry = std::make_unique<SerialPort>(std::move(device), std::move(config));
  // The number was checked free above; a refusal here drops the entry, whose
  // destructor releases the device.
  return SetErrorNumber(InstallFileEntry(number, std::move(entry)));
}

bool SerialPortPresent(const std::string& port_spec) {
  SerialConfig config;
  if (ParsePortSpec(port_spec, &config) != 0 || config.IrValue != 0) return false;
  return CurrentSerialPlatform()->Present(DevicePath(config), config);
}

bool SerialPortCanReturn(const std::string& port_spec) {
  SerialConfig config;
  if (ParsePortSpec(port_spec, &config) != 0 || config.IrValue != 0) return false;
  return CurrentSerialPlatform()->CanReturn(DevicePath(config), config);
}

#pragma once
// The serial device operations, shaped like the Win32 communications calls.
// The port logic is written once against this; there is a Win32, a POSIX and
// a test implementation.

#include <cstdint>
#include <memory>
#include <string>

#include "files/port_spec.h"

struct CommProperties {
  uint32_t CurrentRxQueue = 0;
  uint32_t MaxRxQueue = 0;
  uint32_t CurrentTxQueue = 0;
  uint32_t MaxTxQueue = 0;
};

struct CommTimeouts {
  uint32_t ReadIntervalTimeout = 0;
  uint32_t ReadTotalTimeoutMultiplier = 0;
  uint32_t ReadTotalTimeoutConstant = 0;
  uint32_t WriteTotalTimeoutMultiplier = 0;
  uint32_t WriteTotalTimeoutConstant = 0;
};

// The line state (the fields of a Windows DCB that the port logic reads or
// writes). Implementations keep whatever else the device has untouched.
struct LineState {
  uint32_t BaudRate = 0;
  bool fBinary = true;
  bool fParity = false;
  bool fOutxCtsFlow = false;
  bool fOutxDsrFlow = false;
  uint8_t fDtrControl = 0;  // 0 disable, 1 enable, 2 handshake
  bool fDsrSensitivity = false;
  bool fTXContinueOnXoff = false;
  bool fOutX = false;
  bool fInX = false;
  bool fErrorChar = false;
  bool fNull = false;
  uint8_t fRtsControl = 0;  // 0 disable, 1 enable, 2 handshake, 3 toggle
  bool fAbortOnError = false;
  uint16_t XonLim = 0;
  uint16_t XoffLim = 0;
  uint8_t ByteSize = 8;
  LineParity Parity = LineParity::kNone;
  uint8_t StopBits = 0;  // 0 one, 1 one and a half, 2 two
  char XonChar = 0;
  char XoffChar = 0;
  char ErrorChar = 0;
  char EofChar = 0;
  char EvtChar = 0;
};

constexpr uint32_t MS_CTS_ON = 0x10;
constexpr uint32_t MS_DSR_ON = 0x20;
constexpr uint32_t MS_RING_ON = 0x40;
constexpr uint32_t MS_RLSD_ON = 0x80;

// One open device, used from one thread. Every call returns false on
// failure; only Read and Write may block (Read as its time-outs allow,
// Write while flow control holds the output back).
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;
  virtual bool GetProperties(CommProperties* properties) = 0;
  virtual bool Setup(uint32_t rx_queue, uint32_t tx_queue) = 0;
  virtual bool GetTimeouts(CommTimeouts* timeouts) = 0;
  virtual bool SetTimeouts(const CommTimeouts& timeouts) = 0;
  virtual bool GetState(LineState* state) = 0;
  virtual bool SetState(const LineState& state) = 0;
  virtual bool RaiseDtr() = 0;  // EscapeCommFunction(SETDTR)
  virtual bool GetModemStatus(uint32_t* bits) = 0;
  // Bytes waiting in the input queue; clears the device's error flags.
  // Never waits; fails once the device is gone (an adapter removed), after
  // the bytes that were already received.
  virtual bool ClearError(uint32_t* bytes_waiting) = 0;
  virtual bool Read(char* buffer, uint32_t count, uint32_t* got) = 0;
  virtual bool Write(const char* buffer, uint32_t count, uint32_t* written) = 0;
  // CloseHandle; its result is not looked at. Releases the device at once,
  // so that a replugged adapter can be given its old name.
  virtual void Close() = 0;
};

class SerialPlatform {
 public:
  virtual ~SerialPlatform() = default;
  // CreateFileA: path is the Windows device path ("COM3", "\\.\COM12");
  // config lets a platform choose its own device (POSIX: /dev/ttyS<n-1>, or
  // the device name itself when it is an absolute path). nullptr on failure.
  // Never waits for a modem line.
  virtual std::unique_ptr<SerialDevice> Open(const std::string& path,
                                             const SerialConfig& config) = 0;
  // Whether the device that Open would open is there now (an unplugged USB
  // adapter's node is gone). Never blocks and opens nothing; a platform that
  // can tell only by opening answers true.
  virtual bool Present(const std::string& path, const SerialConfig& config) = 0;
  // Whether the device that Open opens, once gone, can come back as itself
  // under the same name (an adapter replugged). False for a pseudo-
  // terminal: its number goes to the next terminal that is opened, someone
  // else's. Asked while the device is there; never blocks, opens nothing.
  virtual bool CanReturn(const std::string& path, const SerialConfig& config) = 0;
};

SerialPlatform* SystemSerialPlatform();
SerialPlatform* CurrentSerialPlatform();
void SetSerialPlatform(SerialPlatform* platform);  // nullptr restores the system one

// The serial device on Windows: the communications calls on a device handle.

// Our header first: windows.h defines the MS_*_ON names as macros.
#include "files/serial_device.h"

#include <windows.h>

#include <memory>
#include <string>

namespace {

// The DCB numbers parity its own way: odd before even, mark before space.
BYTE DcbParity(LineParity parity) {
  // The cases translate by name, so the numeric values of LineParity may change freely. kNone has
  // no case of its own: it takes the default, as does a value outside the enumeration, which
  // becomes no parity here where the POSIX SetState refuses it.
  switch (parity) {
    case LineParity::kEven: return EVENPARITY;
    case LineParity::kOdd: return ODDPARITY;
    case LineParity::kSpace: return SPACEPARITY;
    case LineParity::kMark: return MARKPARITY;
    default: return NOPARITY;
  }
}

// The inverse of DcbParity. The two must stay paired, so that a parity read by GetState and handed
// back to SetState reaches the DCB unchanged: EVENPARITY becomes kEven and then EVENPARITY again.
LineParity ParityOfDcb(BYTE parity) {
  switch (parity) {
    case EVENPARITY: return LineParity::kEven;
    case ODDPARITY: return LineParity::kOdd;
    case SPACEPARITY: return LineParity::kSpace;
    case MARKPARITY: return LineParity::kMark;
    default: return LineParity::kNone;
  }
}

// Owns the handle from construction on. The calls return the system's success or failure as a bool
// and leave GetLastError to a caller that wants the reason.
class Win32SerialDevice : public SerialDevice {
 public:
  explicit Win32SerialDevice(HANDLE handle) : handle_(handle) {}
  ~Win32SerialDevice() override { Close(); }

  bool GetProperties(CommProperties* properties) override {
    COMMPROP p;
    ZeroMemory(&p, sizeof p);
    p.wPacketLength = sizeof p;
    // The caller's structure is filled only after this succeeds; on failure it keeps what it held.
    if (!GetCommProperties(handle_, &p)) return false;
    properties->CurrentRxQueue = p.dwCurrentRxQueue;
    properties->MaxRxQueue = p.dwMaxRxQueue;
    properties->CurrentTxQueue = p.dwCurrentTxQueue;
    properties->MaxTxQueue = p.dwMaxTxQueue;
    return true;
  }

  bool Setup(uint32_t rx_queue, uint32_t tx_queue) override {
    // The sizes are a request that the driver may adjust, so GetProperties is the way to learn
    // what is really in use.
    return SetupComm(handle_, rx_queue, tx_queue) != FALSE;
  }

  bool GetTimeouts(CommTimeouts* timeouts) override {
    COMMTIMEOUTS t;
    if (!GetCommTimeouts(handle_, &t)) return false;
    timeouts->ReadIntervalTimeout = t.ReadIntervalTimeout;
    timeouts->ReadTotalTimeoutMultiplier = t.ReadTotalTimeoutMultiplier;
    timeouts->ReadTotalTimeoutConstant = t.ReadTotalTimeoutConstant;
    timeouts->WriteTotalTimeoutMultiplier = t.WriteTotalTimeoutMultiplier;
    timeouts->WriteTotalTimeoutConstant = t.WriteTotalTimeoutConstant;
    return true;
  }

  bool SetTimeouts(const CommTimeouts& timeouts) override {
    // Starts uninitialised, so every member has to be assigned before the call. The limits are
    // enforced by the driver inside ReadFile and WriteFile: a read multiplier of 2 and a constant
    // of 100 give a 10-byte read 2 * 10 + 100 = 120 ms in total.
    COMMTIMEOUTS t;
    t.ReadIntervalTimeout = timeouts.ReadIntervalTimeout;
    t.ReadTotalTimeoutMultiplier = timeouts.ReadTotalTimeoutMultiplier;
    t.ReadTotalTimeoutConstant = timeouts.ReadTotalTimeoutConstant;
    t.WriteTotalTimeoutMultiplier = timeouts.WriteTotalTimeoutMultiplier;
    t.WriteTotalTimeoutConstant = timeouts.WriteTotalTimeoutConstant;
    return SetCommTimeouts(handle_, &t) != FALSE;
  }

  // The DCB read is kept so that SetState writes back every field that the
  // line state does not carry (structure length, reserved bits) as read.
  bool GetState(LineState* state) override {
    ZeroMemory(&dcb_, sizeof dcb_);
    dcb_.DCBlength = sizeof dcb_;
    if (!GetCommState(handle_, &dcb_)) return false;
    have_dcb_ = true;
    LineState s;
    s.BaudRate = dcb_.BaudRate;
    s.fBinary = dcb_.fBinary != 0;
    s.fParity = dcb_.fParity != 0;
    s.fOutxCtsFlow = dcb_.fOutxCtsFlow != 0;
    s.fOutxDsrFlow = dcb_.fOutxDsrFlow != 0;
    s.fDtrControl = static_cast<uint8_t>(dcb_.fDtrControl);
    s.fDsrSensitivity = dcb_.fDsrSensitivity != 0;
    s.fTXContinueOnXoff = dcb_.fTXContinueOnXoff != 0;
    s.fOutX = dcb_.fOutX != 0;
    s.fInX = dcb_.fInX != 0;
    s.fErrorChar = dcb_.fErrorChar != 0;
    s.fNull = dcb_.fNull != 0;
    s.fRtsControl = static_cast<uint8_t>(dcb_.fRtsControl);
    s.fAbortOnError = dcb_.fAbortOnError != 0;
    s.XonLim = dcb_.XonLim;
    s.XoffLim = dcb_.XoffLim;
    s.ByteSize = dcb_.ByteSize;
    s.Parity = ParityOfDcb(dcb_.Parity);
    // Carried as the DCB's number, not as a count: 0 is one stop bit, 1 is one and a half, 2 is
    // two. The POSIX device uses the same coding.
    s.StopBits = dcb_.StopBits;
    s.XonChar = dcb_.XonChar;
    s.XoffChar = dcb_.XoffChar;
    s.ErrorChar = dcb_.ErrorChar;
    s.EofChar = dcb_.EofChar;
    s.EvtChar = dcb_.EvtChar;
    *state = s;
    return true;
  }

  bool SetState(const LineState& s) override {
    // The first SetState may come before any GetState. GetState is then called for its side effect
    // of filling dcb_; the line state it returns is not needed.
    if (!have_dcb_) {
      LineState ignored;
      if (!GetState(&ignored)) return false;
    }
    // Works on a copy, so a state the driver refuses leaves dcb_ as it was.
    DCB d = dcb_;
    d.BaudRate = s.BaudRate;
    d.fBinary = s.fBinary;
    d.fParity = s.fParity;
    d.fOutxCtsFlow = s.fOutxCtsFlow;
    d.fOutxDsrFlow = s.fOutxDsrFlow;
    d.fDtrControl = s.fDtrControl;
    d.fDsrSensitivity = s.fDsrSensitivity;
    d.fTXContinueOnXoff = s.fTXContinueOnXoff;
    d.fOutX = s.fOutX;
    d.fInX = s.fInX;
    d.fErrorChar = s.fErrorChar;
    d.fNull = s.fNull;
    // Two bits wide in the DCB, like fDtrControl: 0 is off, 1 on, 2 handshake and 3 toggle. A
    // larger value would lose its upper bits, 4 being stored as 0.
    d.fRtsControl = s.fRtsControl;
    d.fAbortOnError = s.fAbortOnError;
    d.XonLim = s.XonLim;
    d.XoffLim = s.XoffLim;
    d.ByteSize = s.ByteSize;
    d.Parity = DcbParity(s.Parity);
    d.StopBits = s.StopBits;
    d.XonChar = s.XonChar;
    d.XoffChar = s.XoffChar;
    d.ErrorChar = s.ErrorChar;
    d.EofChar = s.EofChar;
    d.EvtChar = s.EvtChar;
    if (!SetCommState(handle_, &d)) return false;
    dcb_ = d;
    return true;
  }

  bool RaiseDtr() override { return EscapeCommFunction(handle_, SETDTR) != FALSE; }

  bool GetModemStatus(uint32_t* bits) override {
    DWORD status = 0;
    if (!GetCommModemStatus(handle_, &status)) return false;
    *bits = status;
    return true;
  }

  bool ClearError(uint32_t* bytes_waiting) override {
    DWORD errors = 0;
    COMSTAT stat;
    ZeroMemory(&stat, sizeof stat);
    // This call also resets the driver's error flags. They are dropped here; only the count of
    // received bytes not yet read is passed on.
    if (!ClearCommError(handle_, &errors, &stat)) return false;
    *bytes_waiting = stat.cbInQue;
    return true;
  }

  bool Read(char* buffer, uint32_t count, uint32_t* got) override {
    DWORD n = 0;
    // Blocks until count bytes have come or a read time-out ends it. A time-out is a success with
    // fewer bytes, possibly none, so callers must look at *got as well as the result.
    const BOOL ok = ReadFile(handle_, buffer, count, &n, nullptr);
    *got = ok ? n : 0;
    return ok != FALSE;
  }

  bool Write(const char* buffer, uint32_t count, uint32_t* written) override {
    DWORD n = 0;
    // One call without a loop, unlike the POSIX device. The result is WriteFile's own and is not
    // checked against count; *written tells how much went out.
    const BOOL ok = WriteFile(handle_, buffer, count, &n, nullptr);
    *written = ok ? n : 0;
    return ok != FALSE;
  }

  void Close() override {
    // Makes a second Close harmless, which matters because the destructor calls it again after an
    // explicit one.
    if (handle_ == INVALID_HANDLE_VALUE) return;
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
  DCB dcb_{};
  bool have_dcb_ = false;
};

class Win32SerialPlatform : public SerialPlatform {
 public:
  std::unique_ptr<SerialDevice> Open(const std::string& path, const SerialConfig&) override {
    // The port is opened by the path argument alone, and the config is ignored. With no overlapped
    // flag the handle is synchronous, which Read and Write rely on when they pass a null
    // OVERLAPPED.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32SerialDevice>(h);
  }

  // A COM port that is gone fails CreateFileA at once; there is no cheaper
  // test of it than that.
  bool Present(const std::string&, const SerialConfig&) override { return true; }
  // A COM port's name belongs to its adapter.
  bool CanReturn(const std::string&, const SerialConfig&) override { return true; }
};

}  // namespace

SerialPlatform* SystemSerialPlatform() {
  // Built on the first call and kept until the program ends; callers share this one object and
  // must not delete it.
  static Win32SerialPlatform platform;
  return &platform;
}

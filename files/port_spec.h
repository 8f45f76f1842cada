#pragma once
// The port string of the INI key PORTSTR: "COM1:9600,N,8,1,CS0,DS0".

#include <cstdint>
#include <string>

// The line's parity, in the one numbering that the port string, the port
// logic and every device implementation share; only the Win32 device
// translates it, into the DCB's own constants.
enum class LineParity : uint32_t { kNone = 0, kEven = 1, kOdd = 2, kSpace = 3, kMark = 4 };

struct SerialConfig {
  uint32_t PortNumber = 0;  // 0: the name carried no number
  std::string DeviceName;
  uint32_t Speed = 300;
  uint32_t DataBits = 7;
  LineParity ParityCode = LineParity::kEven;
  uint32_t StopBitsCode = 0;  // 0 one, 1 one and a half, 2 two
  uint32_t CsTimeout = 1000;
  uint32_t DsTimeout = 1000;
  uint32_t CdTimeout = 0;
  uint32_t OpValue = 0;
  bool RsFlag = false;
  bool AsciiFlag = false;
  bool PeFlag = false;
  bool DtFlag = false;
  bool FeFlag = false;
  bool MeFlag = false;
  uint32_t IrValue = 0;
  uint32_t TxQueueSize = 0;  // 0: the device's own size
  uint32_t RxQueueSize = 0;
};

// 0 and the filled configuration, or kIllegalFunctionCall (refused) and
// *config untouched. Pure text processing: does not touch the current error
// number.
int32_t ParsePortSpec(const std::string& text, SerialConfig* config);

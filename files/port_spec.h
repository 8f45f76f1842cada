#pragma once
// The port string of the INI key PORTSTR: "COM1:9600,N,8,1,CS0,DS0".

#include <cstdint>
#include <string>

struct SerialConfig {
  uint32_t PortNumber = 0;  // 0: the name carried no number
  std::string DeviceName;
  uint32_t Speed = 300;
  uint32_t DataBits = 7;
  uint32_t ParityCode = 1;    // 0 none, 1 even, 2 odd, 3 space, 4 mark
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

// 0 and the filled configuration, or 1 (refused) and *config untouched.
// Pure text processing: does not touch the current error number.
int32_t ParsePortSpec(const std::string& text, SerialConfig* config);

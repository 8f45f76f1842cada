// Any byte string: the parser must neither crash nor read past the string,
// and what it accepts must be a configuration it could have produced.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/port_spec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that a read past the end is caught.
  const std::string text(reinterpret_cast<const char*>(data), size);
  SerialConfig config;
  const int32_t result = ParsePortSpec(text, &config);
  if (result != 0 && result != 1) std::abort();
  if (result == 0) {
    if (static_cast<uint32_t>(config.ParityCode) > 4 || config.StopBitsCode > 2) std::abort();
    if (config.PortNumber == 0 && config.DeviceName.size() > 139) std::abort();
    if (config.PortNumber != 0 && config.DeviceName != "COM" + std::to_string(config.PortNumber) + ":") {
      std::abort();
    }
  }
  return 0;
}

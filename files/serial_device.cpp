#include "files/serial_device.h"

namespace {
SerialPlatform* g_platform = nullptr;
}  // namespace

SerialPlatform* CurrentSerialPlatform() { return g_platform != nullptr ? g_platform : SystemSerialPlatform(); }

void SetSerialPlatform(SerialPlatform* platform) { g_platform = platform; }

// The serial platform seam.

#include "files/serial_device.h"

#include "console/seam.h"

namespace {
Seam<SerialPlatform> g_platform(&SystemSerialPlatform);
}  // namespace

SerialPlatform* CurrentSerialPlatform() { return g_platform.Current(); }

// Affects later opens and presence queries; a port already open keeps the device it owns.
void SetSerialPlatform(SerialPlatform* platform) { g_platform.Install(platform); }

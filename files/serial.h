#pragma once
// The serial port as an entry of the file table. FileAtEnd, FileGet, FilePut
// and FileClose of file_table.h work on it once it is open.

#include <cstdint>
#include <string>

#include "files/serial_device.h"

// Opens the port that the port string names under a number.
// Returns 0 or an error number (also stored as the current one).
int32_t OpenSerialFile(int number, const std::string& port_spec);

// Whether the device that the port string names is there to be opened now
// (on Linux: its path exists). Opens nothing and never blocks; false for a
// string that OpenSerialFile would refuse.
bool SerialPortPresent(const std::string& port_spec);

// Whether the device that the port string names can come back once it is
// gone (see SerialPlatform::CanReturn); false for a string that
// OpenSerialFile would refuse.
bool SerialPortCanReturn(const std::string& port_spec);

// Waits, polling without pause, up to limit_ms for a modem status bit.
bool WaitForLine(SerialDevice& device, uint32_t status_bit, uint32_t limit_ms);

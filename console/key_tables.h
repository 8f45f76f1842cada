#pragma once
// The two key translation tables. A value of 256 or more is an extended code
// held as N * 256; in the enhanced table a smaller value is a plain character
// and 0 means no key.

#include <cstddef>
#include <cstdint>

enum KeyColumn { kNormalColumn = 0, kShiftColumn = 1, kCtrlColumn = 2, kAltColumn = 3 };

constexpr size_t kScanCodeKeyRows = 89;
extern const uint16_t ScanCodeKeyTable[kScanCodeKeyRows][4];

struct EnhancedKeyRow {
  uint16_t ScanCode;
  uint16_t Values[4];
};
constexpr size_t kEnhancedKeyRows = 12;
extern const EnhancedKeyRow EnhancedKeyTable[kEnhancedKeyRows];

// The row of the enhanced table for a scan code, or nullptr.
const EnhancedKeyRow* FindEnhancedKey(uint16_t scan_code);

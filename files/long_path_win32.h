#pragma once
// File names as the wide Windows file calls take them, long ones in their
// "\\?\" form (files/long_path.h). Windows only: the Win32 disk-file and
// existence-test calls use these.

#include <string>

// name (8-bit, in the ANSI code page, as the INI file gives it) as UTF-16,
// in the "\\?\" form when its full form is too long for the plain one.
// Reads the current folder at each call (GetFullPathNameW, which no program
// of ours changes); thread-safe. A name that cannot be converted comes back
// empty, which every file call refuses.
std::wstring WideFileName(const std::string& name);

// An 8-bit text of the ANSI code page as UTF-16 (an open mode, say); empty
// when it cannot be converted.
std::wstring WideText(const std::string& text);

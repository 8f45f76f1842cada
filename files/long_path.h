#pragma once
// Names too long for the plain form of the Windows file calls: their "\\?\"
// form. Pure text work on UTF-16 names (wide characters), so that it is
// tested on every platform; the Win32 file calls reach it through
// files/long_path_win32.h, which asks the system for the full name.

#include <cstddef>
#include <string>

// MAX_PATH: a full name of this many characters or more no longer fits with
// its final NUL, and the plain form of a name fails.
constexpr size_t kPlainPathLimit = 260;

// The name to hand the wide Windows file calls for name, given full_name,
// the full form that GetFullPathNameW made of it (empty when that failed).
//
// A name whose full form stays below kPlainPathLimit is returned unchanged:
// the system resolves it as it always has. A longer one is returned as its
// full form behind "\\?\" ("\\?\UNC\" for a share). The system resolves
// nothing in that form, so the full form must be the system's own: it has
// already dropped "." and "..", trailing dots and spaces, and doubled
// separators, exactly as for a short name, and so a long name means the
// file that the same name would mean if it were short. Returned unchanged
// as well: a name that has such a prefix already or is a device
// ("\\.\COM12"), and one whose full form is missing or neither on a drive
// nor on a share: the call then fails as before.
std::wstring LongPathForm(const std::wstring& name, const std::wstring& full_name);

#pragma once
// Names too long for the plain form of the Windows file calls: their "\\?\"
// form. Pure text work on UTF-16 names (wide characters), so that it is
// tested on every platform; the Win32 file calls reach it through
// files/long_path_win32.h.

#include <cstddef>
#include <string>

// MAX_PATH: a full name of this many characters or more no longer fits with
// its final NUL, and the plain form of a name fails.
constexpr size_t kPlainPathLimit = 260;

// The name to hand the wide Windows file calls for name, a name with '\' or
// '/' separators, taken relative to current_directory (absolute: "C:\data",
// "\\server\share\data", or either behind "\\?\").
//
// A name whose full form stays below kPlainPathLimit is returned unchanged:
// the system resolves it as it always has. A longer one is returned in full,
// behind "\\?\" ("\\?\UNC\" for a share): '/' taken as '\', the current
// folder put in front of a relative name, the current drive or share in
// front of "\name", and "." and ".." resolved, since the system resolves
// nothing in that form. Returned unchanged as well: a name that has such a
// prefix already or is a device ("\\.\COM12"), and one that cannot be made
// absolute (a drive-relative "D:name" on another drive than the current
// folder's, or an unusable current folder): the call then fails as before.
std::wstring LongPathForm(const std::wstring& name, const std::wstring& current_directory);

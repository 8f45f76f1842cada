// The "\\?\" form of long Windows names: only text work, no system call.

#include "files/long_path.h"

#include <vector>

namespace {

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

wchar_t UpperAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

std::wstring Backslashed(std::wstring name) {
  for (wchar_t& c : name) {
    if (c == L'/') c = L'\\';
  }
  return name;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wstring(prefix).size(), prefix) == 0;
}

// An absolute name as the system splits it: the root, a drive ("C:") or a
// share ("\\server\share"), and the rest, "\"-separated after it.
struct SplitName {
  std::wstring root;
  bool share = false;
  std::wstring rest;
};

// "C:\..." or "\\server\share\..." (separators already '\'); false for
// anything that needs a current folder to mean something.
bool SplitAbsolute(const std::wstring& name, SplitName* out) {
  if (name.size() >= 3 && IsDriveLetter(name[0]) && name[1] == L':' && name[2] == L'\\') {
    out->root = name.substr(0, 2);
    out->share = false;
    out->rest = name.substr(2);
    return true;
  }
  if (!StartsWith(name, L"\\\\")) return false;
  const size_t server_end = name.find(L'\\', 2);
  if (server_end == std::wstring::npos || server_end == 2) return false;
  size_t share_end = name.find(L'\\', server_end + 1);
  if (share_end == std::wstring::npos) share_end = name.size();
  if (share_end == server_end + 1) return false;
  out->root = name.substr(0, share_end);
  out->share = true;
  out->rest = name.substr(share_end);
  return true;
}

// The current folder as GetCurrentDirectory may give it, "\\?\" form
// included, split; false when it is no absolute folder.
bool SplitCurrentDirectory(const std::wstring& directory, SplitName* out) {
  std::wstring plain = Backslashed(directory);
  if (StartsWith(plain, L"\\\\?\\UNC\\")) {
    plain = L"\\\\" + plain.substr(8);
  } else if (StartsWith(plain, L"\\\\?\\")) {
    plain = plain.substr(4);
  }
  return SplitAbsolute(plain, out);
}

// rest with empty and "." parts dropped and each ".." taking away the part
// before it (never the root), as the system resolves a plain name.
std::wstring ResolvedRest(const std::wstring& rest) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(L'\\', start);
    if (end == std::wstring::npos) end = rest.size();
    const std::wstring part = rest.substr(start, end - start);
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::wstring resolved;
  for (const std::wstring& part : parts) resolved += L"\\" + part;
  return resolved.empty() ? std::wstring(L"\\") : resolved;
}

// The absolute form of a name that is not absolute itself; false when the
// current folder cannot supply what it lacks.
bool CompleteName(const std::wstring& name, const std::wstring& current_directory,
                  SplitName* out) {
  if (!SplitCurrentDirectory(current_directory, out)) return false;
  if (name.size() >= 2 && IsDriveLetter(name[0]) && name[1] == L':') {
    // Windows keeps a current folder per drive; only this one's is known.
    if (out->share || UpperAscii(out->root[0]) != UpperAscii(name[0])) return false;
    out->rest += L"\\" + name.substr(2);
    return true;
  }
  if (!name.empty() && name[0] == L'\\') {
    out->rest = name;  // from the root of the current drive or share
    return true;
  }
  out->rest += L"\\" + name;
  return true;
}

}  // namespace

std::wstring LongPathForm(const std::wstring& name, const std::wstring& current_directory) {
  if (name.empty()) return name;
  const std::wstring backslashed = Backslashed(name);
  // Already in the long form, or a device: the system takes either as is.
  if (StartsWith(backslashed, L"\\\\?\\") || StartsWith(backslashed, L"\\\\.\\")) return name;

  SplitName split;
  if (!SplitAbsolute(backslashed, &split) && !CompleteName(backslashed, current_directory, &split)) {
    return name;
  }
  const std::wstring full = split.root + ResolvedRest(split.rest);
  if (full.size() < kPlainPathLimit) return name;
  if (split.share) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

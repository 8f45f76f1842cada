// Reading the credentials file, refused when others may read it.

#include "ship/credentials.h"

#include <sstream>

#include "files/disk.h"
#include "files/file_lookup.h"

namespace {

constexpr size_t kMaxCredentialsBytes = 64 * 1024;

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string ReadCredentials(const std::string& name, Credentials* credentials) {
  std::unique_ptr<DiskHandle> handle;
  int error = CurrentDisk()->Open(NativePath(name), DiskMode::Read, &handle);
  if (error != 0) {
    return "cannot open the credentials file " + name + " (error " + std::to_string(error) + ")";
  }
  bool shared = true;
  error = handle->SharedWithOthers(&shared);
  if (error != 0) {
    return "cannot check who may read the credentials file " + name + " (error " +
           std::to_string(error) + ")";
  }
  if (shared) {
    return "the credentials file " + name +
           " may be read by others: it must be the owner's alone (chmod 600 " + name + ")";
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    size_t got = 0;
    error = handle->Read(buffer, sizeof buffer, &got);
    if (error != 0) {
      return "cannot read the credentials file " + name + " (error " + std::to_string(error) + ")";
    }
    if (got == 0) break;
    text.append(buffer, got);
    if (text.size() > kMaxCredentialsBytes) return "the credentials file " + name + " is too long";
  }
  handle->Close();

  Credentials read;
  bool has_password = false;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    size_t equals = trimmed.find('=');
    std::string key = Trim(trimmed.substr(0, equals == std::string::npos ? 0 : equals));
    std::string where = name + " line " + std::to_string(number) + ": ";
    if (equals == std::string::npos || (key != "username" && key != "password")) {
      // The line is not repeated: it may be the password.
      return where + "not \"username = NAME\" or \"password = SECRET\"";
    }
    std::string value = Trim(trimmed.substr(equals + 1));
    if (key == "username") {
      read.username = value;
    } else {
      read.password = value;
      has_password = true;
    }
  }
  if (read.username.empty() && has_password) {
    return "the credentials file " + name + " has a password but no username";
  }
  read.given = !read.username.empty();
  *credentials = read;
  return "";
}

// Reading the credentials file, refused when others may read it.

#include "ship/credentials.h"

#include "files/disk.h"
#include "files/file_lookup.h"
#include "ship/setting_lines.h"

namespace {

// Turns a small owner-only text file into a Credentials record, or into an error line that never
// quotes the file's text. The file is opened, checked for sharing and only then read, all through
// one handle. Parsing fills a local record that is copied to the caller at the very end, so a
// failure leaves the caller's record unchanged. This limit bounds the read loop: 65536 bytes pass,
// one more is refused.
constexpr size_t kMaxCredentialsBytes = 64 * 1024;

}  // namespace

std::string ReadCredentials(const std::string& name, Credentials* credentials) {
  std::unique_ptr<DiskHandle> handle;
  int error = CurrentDisk()->Open(NativePath(name), DiskMode::Read, &handle);
  if (error != 0) {
    return "cannot open the credentials file " + name + " (error " + std::to_string(error) + ")";
  }
  // Starts as true, so the file counts as shared unless the check says otherwise.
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
  // A repeated key replaces the earlier value. Another key, or a line without an equals sign, ends
  // the whole read.
  for (const SettingLine& line : SettingLines(text)) {
    if (!line.has_equals || (line.key != "username" && line.key != "password")) {
      // The line is not repeated: it may be the password.
      return name + " line " + std::to_string(line.number) +
             ": not \"username = NAME\" or \"password = SECRET\"";
    }
    if (line.key == "username") {
      read.username = line.value;
    } else {
      read.password = line.value;
      has_password = true;
    }
  }
  // has_password records that a password line was there, even one with an empty value. A username
  // without a password is accepted.
  if (read.username.empty() && has_password) {
    return "the credentials file " + name + " has a password but no username";
  }
  read.given = !read.username.empty();
  *credentials = read;
  return "";
}

#pragma once
// The broker's user name and password, from a file that only its owner may
// read (as ssh insists for its keys): never from the command line or the
// settings, never printed.
//
//   username = lab-shipper
//   password = the secret, spaces and all
//
// An empty file means no credentials (systemd's default for a credential
// that was not set up).

#include <string>

struct Credentials {
  bool given = false;
  std::string username;
  std::string password;
};

// Reads the file through the disk seam. Returns "" or the error line; the
// error never holds the password.
std::string ReadCredentials(const std::string& name, Credentials* credentials);

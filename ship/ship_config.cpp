// Reading the shipper's settings file.

#include "ship/ship_config.h"

#include <cerrno>
#include <cstdlib>

#include "ship/setting_lines.h"

namespace {

// A whole decimal number within [low, high].
bool WholeNumber(const std::string& text, long low, long high, int* out) {
  // Nine digits fit a 32-bit long, so strtol cannot overflow.
  if (text.empty() || text.size() > 9) return false;
  // strtol would accept leading blanks and a sign; this loop refuses them.
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  long value = std::strtol(text.c_str(), nullptr, 10);
  // A refusal leaves *out alone, so the caller's default stays.
  if (value < low || value > high) return false;
  *out = static_cast<int>(value);
  return true;
}

// Works byte by byte and keeps the length: "lab/pc+1" becomes "lab_pc_1". Bytes from 128 up pass
// unchanged, so UTF-8 names survive. An empty name becomes "_", which keeps the topic's level from
// being empty.
std::string TopicLevel(const std::string& name) {
  std::string level = name;
  for (char& c : level) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '+' || c == '#' || c == '/' || u < 32 || u == 127) c = '_';
  }
  return level.empty() ? "_" : level;
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  // The search goes on behind the inserted text, so a replacement that itself contains the
  // searched text cannot loop for ever.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

}  // namespace

std::string ParseBrokerUrl(const std::string& url, BrokerAddress* address) {
  // Filled apart and copied out at the very end, so an error leaves the caller's address as it
  // was.
  BrokerAddress parsed;
  std::string rest;
  if (url.compare(0, 7, "mqtt://") == 0) {
    rest = url.substr(7);
    parsed.port = 1883;
  } else if (url.compare(0, 8, "mqtts://") == 0) {
    rest = url.substr(8);
    parsed.tls = true;
    parsed.port = 8883;
  } else {
    return "the broker must be mqtt://HOST[:PORT] or mqtts://HOST[:PORT]: " + url;
  }
  // One closing slash is forgiven; a second one is caught by the test for / below.
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  // Tested before the messages below that repeat the URL; this one leaves it out, so a password is
  // not printed here.
  if (rest.find('@') != std::string::npos) {
    return "the broker address holds no user or password (they go in the credentials file)";
  }
  if (rest.find_first_of("/?# ") != std::string::npos) {
    return "the broker address is HOST[:PORT] alone: " + url;
  }
  std::string port;
  if (!rest.empty() && rest[0] == '[') {
    // "[::1]:1884" has its ] at 4, which gives the host "::1" and the port "1884".
    size_t close = rest.find(']');
    if (close == std::string::npos) return "the broker's IPv6 address lacks its ]: " + url;
    parsed.host = rest.substr(1, close - 1);
    std::string after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return "the broker address is HOST[:PORT] alone: " + url;
      port = after.substr(1);
      if (port.empty()) return "the broker's port is missing after the colon: " + url;
    }
  } else {
    // An IPv6 address without brackets fails further down: "fe80::1" gives the host "fe80" and the
    // port ":1", which is no number.
    size_t colon = rest.find(':');
    parsed.host = rest.substr(0, colon);
    if (colon != std::string::npos) {
      port = rest.substr(colon + 1);
      if (port.empty()) return "the broker's port is missing after the colon: " + url;
    }
  }
  if (parsed.host.empty()) return "the broker address has no host: " + url;
  // Without a port the scheme's own, 1883 or 8883, stays.
  if (!port.empty() && !WholeNumber(port, 1, 65535, &parsed.port)) {
    return "the broker's port must be a number from 1 to 65535: " + port;
  }
  *address = parsed;
  return "";
}

std::string BrokerText(const BrokerAddress& address) {
  // Only an IPv6 host holds a colon; its brackets were taken off in parsing and go back on here.
  bool v6 = address.host.find(':') != std::string::npos;
  return std::string(address.tls ? "mqtts://" : "mqtt://") + (v6 ? "[" : "") + address.host +
         (v6 ? "]" : "") + ":" + std::to_string(address.port);
}

std::string ExpandNames(const std::string& pattern, const std::string& host,
                        const std::string& ini) {
  // "zendrel/{host}/{ini}" with the host "lab/1" and the INI name "press" gives
  // "zendrel/lab_1/press". The pattern's own slashes stay, as only the names are cleaned.
  return Replace(Replace(pattern, "{host}", TopicLevel(host)), "{ini}", TopicLevel(ini));
}

std::string ParseShipConfig(const std::string& text, ShipConfig* config) {
  // Values are stored as they are read: a key given twice keeps its last value, and after an error
  // the lines before it have already changed config.
  for (const SettingLine& line : SettingLines(text)) {
    std::string where = "line " + std::to_string(line.number) + ": ";
    if (!line.has_equals) return where + "not \"key = value\": " + line.text;
    const std::string& key = line.key;
    const std::string& value = line.value;
    if (key == "broker") {
      std::string error = ParseBrokerUrl(value, &config->broker);
      if (!error.empty()) return where + error;
    } else if (key == "topic") {
      // This tests the pattern, before {host} and {ini} are filled in; ExpandNames cleans the
      // names later. The empty test must come first, as front() needs a character.
      if (value.empty() || value.find_first_of("+#") != std::string::npos ||
          value.front() == '/' || value.find('\0') != std::string::npos) {
        return where + "topic must be a topic to publish to, without + or #: " + value;
      }
      config->topic = value;
    } else if (key == "client_id") {
      if (value.empty() || value.size() > 200) {
        return where + "client_id must be 1 to 200 characters";
      }
      config->client_id = value;
    } else if (key == "keepalive") {
      if (!WholeNumber(value, 5, 65535, &config->keepalive)) {
        return where + "keepalive must be a whole number of seconds from 5 to 65535: " + value;
      }
    } else if (key == "inflight") {
      if (!WholeNumber(value, 1, 10000, &config->inflight)) {
        return where + "inflight must be a whole number from 1 to 10000: " + value;
      }
    } else if (key == "retry_max") {
      if (!WholeNumber(value, 1, 3600, &config->retry_max)) {
        return where + "retry_max must be a whole number of seconds from 1 to 3600: " + value;
      }
    } else if (key == "ca_file" || key == "credentials" || key == "state" || key == "host") {
      // Leaving the key out keeps the field empty, which ShipRun reads as not set; writing it with
      // no value is an error.
      if (value.empty()) return where + key + " must not be empty";
      std::string* field = key == "ca_file"       ? &config->ca_file
                           : key == "credentials" ? &config->credentials
                           : key == "state"       ? &config->state
                                                  : &config->host;
      *field = value;
    } else if (key == "password" || key == "username" || key == "user") {
      return where + "user and password go in the credentials file, never here";
    } else {
      return where + "unknown key: " + key;
    }
  }
  return "";
}

// The port string parser: device name, speed, parity, data and stop bits,
// and the options, with their defaults. Pure text processing.

#include "files/port_spec.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "console/error.h"

namespace {

// The device name of a port-0 string is kept in a fixed buffer of this many
// bytes (terminator included); a longer name is refused.
constexpr size_t kDeviceNameBuffer = 140;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Case-blind comparison of [begin, end) with an upper-case keyword.
bool EqualsWord(const std::string& s, size_t begin, size_t end, const char* word) {
  size_t i = begin;
  for (; *word != '\0'; ++word, ++i) {
    if (i >= end || Upper(s[i]) != *word) return false;
  }
  return i == end;
}

bool StartsWithWord(const std::string& s, size_t begin, size_t end, const char* word) {
  size_t i = begin;
  for (; *word != '\0'; ++word, ++i) {
    if (i >= end || Upper(s[i]) != *word) return false;
  }
  return true;
}

// Blanks, an optional sign, decimal digits and nothing else. Values above
// 2^32-1 saturate; a minus sign negates modulo 2^32. An empty text gives 0
// only when the caller allows it (option arguments).
bool ReadNumber(const std::string& s, size_t begin, size_t end, bool empty_is_zero,
                uint32_t* out) {
  size_t i = begin;
  while (i < end && IsBlank(s[i])) ++i;
  if (i == end && empty_is_zero) {
    *out = 0;
    return true;
  }
  bool negative = false;
  if (i < end && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  if (i == end || !IsDigit(s[i])) return false;
  uint64_t value = 0;
  for (; i < end && IsDigit(s[i]); ++i) {
    value = value * 10 + static_cast<uint64_t>(s[i] - '0');
    if (value > UINT32_MAX) value = UINT32_MAX;  // saturate, keep scanning
  }
  if (i != end) return false;
  uint32_t v = static_cast<uint32_t>(value);
  *out = negative ? static_cast<uint32_t>(0u - v) : v;
  return true;
}

// The stop-bit field must be one decimal floating-point number whose value is
// exactly 1, 1.5 or 2. The value is compared exactly, digit by digit, so that
// neither rounding nor the locale's decimal point can change the answer.
bool ReadStopBits(const std::string& s, size_t begin, size_t end, uint32_t* code) {
  size_t i = begin;
  bool negative = false;
  if (i < end && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  std::string digits;   // significant digits, leading zeros dropped
  int64_t point = 0;    // position of the decimal point relative to digits
  bool any_digit = false;
  for (; i < end && IsDigit(s[i]); ++i) {
    any_digit = true;
    if (digits.empty() && s[i] == '0') continue;
    digits.push_back(s[i]);
    ++point;
  }
  if (i < end && s[i] == '.') {
    ++i;
    for (; i < end && IsDigit(s[i]); ++i) {
      any_digit = true;
      if (digits.empty() && s[i] == '0') {
        --point;
        continue;
      }
      digits.push_back(s[i]);
    }
  }
  if (!any_digit) return false;
  if (i < end && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < end && (s[i] == '+' || s[i] == '-')) {
      exp_negative = s[i] == '-';
      ++i;
    }
    if (i == end || !IsDigit(s[i])) return false;
    int64_t exponent = 0;
    for (; i < end && IsDigit(s[i]); ++i) {
      if (exponent < 1000000000) exponent = exponent * 10 + (s[i] - '0');
    }
    point += exp_negative ? -exponent : exponent;
  }
  if (i != end) return false;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (negative || point != 1) return false;
  if (digits == "1") {
    *code = 0;
  } else if (digits == "15") {
    *code = 1;
  } else if (digits == "2") {
    *code = 2;
  } else {
    return false;
  }
  return true;
}

bool ReadParity(const std::string& s, size_t begin, size_t end, SerialConfig* c) {
  if (EqualsWord(s, begin, end, "N")) {
    c->ParityCode = LineParity::kNone;
  } else if (EqualsWord(s, begin, end, "E")) {
    c->ParityCode = LineParity::kEven;
  } else if (EqualsWord(s, begin, end, "PE")) {
    c->ParityCode = LineParity::kEven;
    c->PeFlag = true;
  } else if (EqualsWord(s, begin, end, "O")) {
    c->ParityCode = LineParity::kOdd;
  } else if (EqualsWord(s, begin, end, "S")) {
    c->ParityCode = LineParity::kSpace;
  } else if (EqualsWord(s, begin, end, "M")) {
    c->ParityCode = LineParity::kMark;
  } else {
    return false;
  }
  return true;
}

// Options from field 4 on. The prefix keywords are tried first, so a field
// such as RBIN is an RB option with a bad argument, not BIN.
bool ReadOption(const std::string& s, size_t begin, size_t end, SerialConfig* c) {
  struct Prefix {
    const char* word;
    uint32_t SerialConfig::*field;
  };
  static const Prefix kPrefixes[] = {
      {"CS", &SerialConfig::CsTimeout},   {"DS", &SerialConfig::DsTimeout},
      {"CD", &SerialConfig::CdTimeout},   {"OP", &SerialConfig::OpValue},
      {"TB", &SerialConfig::TxQueueSize}, {"RB", &SerialConfig::RxQueueSize},
  };
  for (const Prefix& p : kPrefixes) {
    if (StartsWithWord(s, begin, end, p.word)) return ReadNumber(s, begin + 2, end, true, &(c->*p.field));
  }
  struct Word {
    const char* word;
    bool SerialConfig::*flag;
    bool value;
  };
  static const Word kWords[] = {
      {"RS", &SerialConfig::RsFlag, true},     {"LF", &SerialConfig::AsciiFlag, true},
      {"ASC", &SerialConfig::AsciiFlag, true}, {"BIN", &SerialConfig::AsciiFlag, false},
      {"PE", &SerialConfig::PeFlag, true},     {"DT", &SerialConfig::DtFlag, true},
      {"FE", &SerialConfig::FeFlag, true},     {"ME", &SerialConfig::MeFlag, true},
  };
  for (const Word& w : kWords) {
    if (EqualsWord(s, begin, end, w.word)) {
      c->*w.flag = w.value;
      return true;
    }
  }
  if (StartsWithWord(s, begin, end, "IR")) return ReadNumber(s, begin + 2, end, true, &c->IrValue);
  return false;
}

// Finds the port number and the end of the device name (the first colon).
bool ReadDeviceName(const std::string& s, uint32_t* port, size_t* colon) {
  if (StartsWithWord(s, 0, s.size(), "SER:")) {
    *port = 1;
    *colon = 3;
    return true;
  }
  if (s.size() <= 3) return false;
  if (!StartsWithWord(s, 0, s.size(), "COM")) {
    const size_t at = s.find(':');
    if (at == std::string::npos) return false;
    *port = 0;
    *colon = at;
    return true;
  }
  uint32_t number = 0;
  size_t i = 3;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    number = number * 10u + static_cast<uint32_t>(s[i] - '0');  // wraps modulo 2^32
  }
  if (i == s.size() || s[i] != ':') return false;
  *port = number;
  *colon = i;
  return true;
}

}  // namespace

int32_t ParsePortSpec(const std::string& text, SerialConfig* config) {
  uint32_t port = 0;
  size_t colon = 0;
  if (!ReadDeviceName(text, &port, &colon)) return kIllegalFunctionCall;

  SerialConfig c;
  c.PortNumber = port;
  if (port != 0) {
    c.DeviceName = "COM" + std::to_string(port) + ":";
  } else {
    if (colon >= kDeviceNameBuffer) return kIllegalFunctionCall;
    c.DeviceName = text.substr(0, colon);
  }

  bool stop_bits_given = false;
  const size_t end = text.size();
  size_t pos = colon + 1;
  for (unsigned field = 0;; ++field) {
    while (pos < end && IsBlank(text[pos])) ++pos;
    if (pos >= end) break;
    if (text[pos] == ',') {
      ++pos;
      continue;
    }
    size_t stop = text.find(',', pos);
    if (stop == std::string::npos) stop = end;
    size_t last = stop;
    while (last > pos && IsBlank(text[last - 1])) --last;

    bool ok = false;
    switch (field) {
      case 0:
        ok = ReadNumber(text, pos, last, false, &c.Speed);
        break;
      case 1:
        ok = ReadParity(text, pos, last, &c);
        break;
      case 2:
        ok = ReadNumber(text, pos, last, false, &c.DataBits);
        break;
      case 3:
        ok = ReadStopBits(text, pos, last, &c.StopBitsCode);
        stop_bits_given = ok;
        break;
      default:
        ok = ReadOption(text, pos, last, &c);
        break;
    }
    if (!ok) return kIllegalFunctionCall;
    pos = stop < end ? stop + 1 : end;
    if (field == UINT32_MAX - 1) field = 4;  // any later field is an option; never wrap to 0
  }

  if (!stop_bits_given) {
    if (c.Speed > 110) {
      c.StopBitsCode = 0;
    } else if (c.DataBits == 5) {
      c.StopBitsCode = 1;
    } else {
      c.StopBitsCode = 2;
    }
  }
  *config = std::move(c);
  return 0;
}

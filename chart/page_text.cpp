// Escaping for HTML and JSON, over a UTF-8 decoder that never fails.

#include "chart/page_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// Turns arbitrary bytes into pure ASCII for the page. Both escapers walk the text through one
// decoder, which moves on by at least one byte per call, so their loops end on any input. Bytes it
// cannot decode reach the escapers as U+FFFD, like any other character. Numbers take a separate
// route, and no state is kept between calls.
constexpr uint32_t kReplacement = 0xFFFD;

// The character at text[*at] (advancing *at past it); a byte that does not
// start a well-formed UTF-8 sequence is one U+FFFD.
uint32_t NextCharacter(std::string_view text, size_t* at) {
  unsigned char lead = static_cast<unsigned char>(text[*at]);
  ++*at;
  if (lead < 0x80) return lead;
  size_t extra = 0;
  uint32_t code = 0;
  uint32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, code = lead & 0x07, least = 0x10000;
  } else {
    return kReplacement;
  }
  // Only the lead byte is consumed so far, so a broken sequence costs one byte and the rest is
  // read afresh: E2 41 gives U+FFFD, then A.
  if (*at + extra > text.size()) return kReplacement;
  for (size_t i = 0; i < extra; ++i) {
    unsigned char next = static_cast<unsigned char>(text[*at + i]);
    if ((next & 0xC0) != 0x80) return kReplacement;
    code = (code << 6) | (next & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 decodes to 0, below the 0x800 that needs three bytes), codes
  // past the last one, and lone surrogates.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacement;
  *at += extra;
  return code;
}

void AppendHex4(std::string& out, uint32_t unit) {
  char text[16];
  std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(unit & 0xFFFF));
  out += text;
}

}  // namespace

std::string HtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    uint32_t c = NextCharacter(text, &at);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (c >= 32 && c < 127) {
          out += static_cast<char>(c);
        } else {
          // Control characters are not allowed as references: U+FFFD too.
          if (c < 32 || (c >= 127 && c < 160)) c = kReplacement;
          out += "&#x";
          char hex[12];
          std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(c));
          out += hex;
          out += ';';
        }
    }
  }
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  size_t at = 0;
  while (at < text.size()) {
    uint32_t c = NextCharacter(text, &at);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 32 && c < 127 && c != '<' && c != '>' && c != '&') {
      out += static_cast<char>(c);
    } else if (c >= 0x10000) {
      c -= 0x10000;
      AppendHex4(out, 0xD800 + (c >> 10));
      AppendHex4(out, 0xDC00 + (c & 0x3FF));
    } else {
      AppendHex4(out, c);
    }
  }
  out += '"';
  return out;
}

std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  // The shortest form of a double has at most 24 characters, so the buffer suffices; to_chars
  // writes no terminating zero, hence the end pointer.
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

#include "core/json_string.hpp"

#include <cstdint>

namespace morvath {
namespace {

// Length of the well-formed UTF-8 sequence starting at text[at], or 0 when the
// byte there does not start one (stray continuation bytes, overlong forms,
// surrogates, code points above U+10FFFF, truncated sequences).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string jsonQuote(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          quoted += "\\\"";
          break;
        case '\\':
          quoted += "\\\\";
          break;
        case '\n':
          quoted += "\\n";
          break;
        case '\r':
          quoted += "\\r";
          break;
        case '\t':
          quoted += "\\t";
          break;
        case '<':
          quoted += "\\u003c";
          break;
        case '>':
          quoted += "\\u003e";
          break;
        case '&':
          quoted += "\\u0026";
          break;
        default:
          if (c < 0x20) {
            quoted += "\\u00";
            quoted.push_back(hex[c >> 4]);
            quoted.push_back(hex[c & 0xF]);
          } else {
            quoted.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    const std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) {
      quoted += "\\ufffd";
      ++i;
      continue;
    }
    // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end lines in JavaScript.
    if (length == 3 && c == 0xE2 && static_cast<std::uint8_t>(text[i + 1]) == 0x80 &&
        (static_cast<std::uint8_t>(text[i + 2]) & 0xFE) == 0xA8) {
      quoted += static_cast<std::uint8_t>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
    } else {
      quoted.append(text.substr(i, length));
    }
    i += length;
  }
  quoted.push_back('"');
  return quoted;
}

}  // namespace morvath

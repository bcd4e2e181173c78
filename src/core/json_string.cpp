#include "core/json_string.hpp"

#include <cstdint>

#include "core/utf8.hpp"

namespace morvath {
void appendJsonQuoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  // Runs of bytes that need no escape are appended whole.
  std::size_t plain = 0;
  const auto flush = [&](std::size_t upTo) { out.append(text.substr(plain, upTo - plain)); };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (c < 0x80) {
      const char* escape = nullptr;
      switch (c) {
        case '"':
          escape = "\\\"";
          break;
        case '\\':
          escape = "\\\\";
          break;
        case '\n':
          escape = "\\n";
          break;
        case '\r':
          escape = "\\r";
          break;
        case '\t':
          escape = "\\t";
          break;
        case '<':
          escape = "\\u003c";
          break;
        case '>':
          escape = "\\u003e";
          break;
        case '&':
          escape = "\\u0026";
          break;
        default:
          break;
      }
      if (escape == nullptr && c >= 0x20) {
        ++i;
        continue;
      }
      flush(i);
      if (escape != nullptr) {
        out += escape;
      } else {
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xF]);
      }
      plain = ++i;
      continue;
    }
    const std::size_t length = utf8SequenceLength(text, i);
    // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end lines in JavaScript.
    const bool lineSeparator = length == 3 && c == 0xE2 && static_cast<std::uint8_t>(text[i + 1]) == 0x80 &&
                               (static_cast<std::uint8_t>(text[i + 2]) & 0xFE) == 0xA8;
    if (length != 0 && !lineSeparator) {
      i += length;
      continue;
    }
    flush(i);
    if (length == 0) {
      out += "\\ufffd";
      ++i;
    } else {
      out += static_cast<std::uint8_t>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += length;
    }
    plain = i;
  }
  flush(text.size());
  out.push_back('"');
}

std::string jsonQuote(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  appendJsonQuoted(quoted, text);
  return quoted;
}

}  // namespace morvath

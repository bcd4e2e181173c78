#include "cyberark/json_write.hpp"

#include <charconv>

namespace morvath::cyberark::jsonw {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  out += kHex[(code >> 12) & 0xF];
  out += kHex[(code >> 8) & 0xF];
  out += kHex[(code >> 4) & 0xF];
  out += kHex[code & 0xF];
}

// Length of the well-formed UTF-8 sequence starting at text[i], or 0.
std::size_t utf8Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length;
  unsigned code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (overlong || surrogate || code > 0x10FFFF) return 0;
  return length;
}

bool needsWork(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c >= 0x80;
}

}  // namespace

void appendString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!needsWork(c)) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const std::size_t length = utf8Length(text, i);
      // U+2028 and U+2029 end lines in JavaScript.
      const bool lineSeparator = length == 3 && c == 0xE2 &&
                                 static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                                 (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8;
      if (length != 0 && !lineSeparator) {
        i += length;
        continue;
      }
      out.append(text.substr(start, i - start));
      if (lineSeparator) {
        appendUnicodeEscape(out, 0x2028 + (static_cast<unsigned char>(text[i + 2]) & 1));
        i += 3;
      } else {
        out += "\\ufffd";
        ++i;
      }
      start = i;
      continue;
    }
    out.append(text.substr(start, i - start));
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        appendUnicodeEscape(out, c);
    }
    start = ++i;
  }
  out.append(text.substr(start));
  out += '"';
}

void appendInt(std::string& out, std::int64_t number) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  out.append(digits, result.ptr);
}

}  // namespace morvath::cyberark::jsonw

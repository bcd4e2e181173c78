#include "core/terminal_text.hpp"

#include <cstdint>
#include <cstring>

#include "core/utf8.hpp"

namespace morvath {
namespace {

void appendEscaped(std::string& out, unsigned int value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += value > 0xff ? "\\u" : "\\x";
  for (int shift = value > 0xff ? 12 : 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xf]);
}

// Bidirectional controls reorder what follows them on the line, so that a
// record could show one text and hold another.
bool isBidiControl(char32_t codePoint) {
  return (codePoint >= 0x202a && codePoint <= 0x202e) || (codePoint >= 0x2066 && codePoint <= 0x2069) ||
         codePoint == 0x200e || codePoint == 0x200f || codePoint == 0x061c;
}

bool isControl(char32_t codePoint) {
  return (codePoint < 0x20 && codePoint != '\t') || (codePoint >= 0x7f && codePoint <= 0x9f) ||
         isBidiControl(codePoint);
}

bool plainAsciiBytes(std::string_view text, bool keepLineBreaks) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t' && !(keepLineBreaks && byte == '\n')) || byte >= 0x7f) return false;
  }
  return true;
}

// Plain ASCII that needs nothing: the common case, checked without decoding
// and eight bytes at a time, since a whole listing passes through here.
bool plainAscii(std::string_view text, bool keepLineBreaks) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    // Flags every word with a byte from 0x7f up or below 0x20 (tabs and line
    // breaks too, so the bytes of a flagged word are looked at one by one).
    const std::uint64_t suspect = ((word | (word + kOnes)) | ((word - 0x20 * kOnes) & ~word)) & kHighs;
    if (suspect != 0 && !plainAsciiBytes(text.substr(at, 8), keepLineBreaks)) return false;
  }
  return plainAsciiBytes(text.substr(at), keepLineBreaks);
}

std::string escape(std::string_view text, bool keepLineBreaks) {
  if (plainAscii(text, keepLineBreaks)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = utf8SequenceLength(text, at);
    if (length == 0) {
      appendEscaped(out, static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    const char32_t codePoint = utf8CodePoint(text, at, length);
    if (isControl(codePoint) && !(keepLineBreaks && codePoint == '\n')) {
      appendEscaped(out, static_cast<unsigned int>(codePoint));
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

}  // namespace

std::string terminalSafe(std::string_view text) { return escape(text, false); }

std::string_view terminalSafeLines(std::string_view text, std::string& storage) {
  if (plainAscii(text, true)) return text;
  storage = escape(text, true);
  return storage;
}

bool isTerminalSafe(std::string_view text) {
  if (plainAscii(text, false)) return true;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8SequenceLength(text, at);
    if (length == 0 || isControl(utf8CodePoint(text, at, length))) return false;
    at += length;
  }
  return true;
}

}  // namespace morvath

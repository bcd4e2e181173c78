#include "core/terminal_text.hpp"

#include "core/utf8.hpp"

namespace morvath {
namespace {

void appendEscaped(std::string& out, unsigned int value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out.push_back(kHex[(value >> 4) & 0xf]);
  out.push_back(kHex[value & 0xf]);
}

}  // namespace

std::string terminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8SequenceLength(text, at);
    if (length == 0) {
      appendEscaped(out, byte);
      ++at;
      continue;
    }
    const char32_t codePoint = utf8CodePoint(text, at, length);
    if ((codePoint < 0x20 && codePoint != '\t') || (codePoint >= 0x7f && codePoint <= 0x9f)) {
      appendEscaped(out, static_cast<unsigned int>(codePoint));
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

}  // namespace morvath

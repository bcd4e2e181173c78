/*
 * Validates and decodes UTF-8 one sequence at a time. Callers take the length from
 * utf8SequenceLength first and pass it on only if nonzero, since utf8CodePoint checks nothing.
 * Both need at to be below text.size().
 */
#include "core/utf8.hpp"

#include <cstdint>

namespace morvath {

std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The second byte decides here: E0 80 would be overlong, and ED A0 would begin a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    // F4 90 would already exceed U+10FFFF.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return lead < 0x80 ? 1 : 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

char32_t utf8CodePoint(std::string_view text, std::size_t at, std::size_t length) {
  static constexpr std::uint8_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // Keeps the lead byte's payload bits: C3 A9 gives 3, then 3 << 6 | 0x29, which is U+00E9.
  char32_t value = static_cast<std::uint8_t>(text[at]) & kLeadMask[length];
  for (std::size_t i = 1; i < length; ++i)
    value = (value << 6) | (static_cast<std::uint8_t>(text[at + i]) & 0x3F);
  return value;
}

}  // namespace morvath

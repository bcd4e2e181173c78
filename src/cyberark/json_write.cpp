/*
 * Appends JSON strings and integers to a caller's buffer.
 */
#include "cyberark/json_write.hpp"

#include <charconv>

#include "core/json_string.hpp"

namespace morvath::cyberark::jsonw {
void appendString(std::string& out, std::string_view text) { appendJsonQuoted(out, text); }

void appendInt(std::string& out, std::int64_t number) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  out.append(digits, result.ptr);
}

}  // namespace morvath::cyberark::jsonw

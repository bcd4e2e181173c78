#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace morvath::cyberark {

// The longest lifetime an issuer's word is taken for.
inline constexpr std::int64_t kLongestTokenLifetime = 366LL * 24 * 3600;

// A token's end from the lifetime in seconds its issuer gave, counted from
// `now`. A lifetime of 0 or less, or beyond a year, says nothing usable about
// when it ends (and would wrap the clock's arithmetic): the end is then unknown.
inline std::optional<std::chrono::system_clock::time_point> tokenEnd(
    std::optional<std::int64_t> seconds,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) {
  if (!seconds || *seconds <= 0 || *seconds > kLongestTokenLifetime) return std::nullopt;
  return now + std::chrono::seconds(*seconds);
}

}  // namespace morvath::cyberark

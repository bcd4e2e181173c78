#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace morvath::mfa {

// The six-digit TOTP code (RFC 6238: HMAC-SHA1, 30-second steps from the
// Unix epoch) of a Base32 secret for the current time. An undecodable
// secret is an Input error naming the offset, never the secret.
Result<std::string> totpCode(std::string_view secret);
// The same for a given time in whole seconds since the epoch.
Result<std::string> totpCode(std::string_view secret, std::int64_t unixSeconds);

// The six-digit HOTP code (RFC 4226) of a Base32 secret for a counter.
Result<std::string> hotpCode(std::string_view secret, std::uint64_t counter);

// The code left-padded with zeros to six characters.
std::string prefix0(std::string_view code);

}  // namespace morvath::mfa

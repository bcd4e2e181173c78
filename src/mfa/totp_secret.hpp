#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvath::mfa {

// Length of the TOTP secret of an AWS virtual MFA device, in Base32 characters.
inline constexpr std::size_t kTotpSecretLength = 64;

// Why `secret` cannot be stored as a TOTP secret (it must be Base32 that
// decodes, of kTotpSecretLength characters), or empty when it can. The text
// never quotes the secret.
std::string totpSecretProblem(std::string_view secret);

}  // namespace morvath::mfa

#include "mfa/totp_secret.hpp"

#include "core/strprintf.hpp"

namespace morvath::mfa {
namespace {

bool base32Symbol(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '2' && c <= '7');
}

}  // namespace

std::string totpSecretProblem(std::string_view secret) {
  if (secret.size() != kTotpSecretLength) {
    return strprintf("the TOTP secret has %zu characters instead of %zu", secret.size(), kTotpSecretLength);
  }
  // 64 symbols are 40 whole bytes: no padding belongs in it, and every
  // symbol of the alphabet decodes.
  for (std::size_t i = 0; i < secret.size(); ++i) {
    if (!base32Symbol(secret[i])) {
      return strprintf("the TOTP secret is not Base32: illegal base32 data at input byte %zu", i);
    }
  }
  return {};
}

}  // namespace morvath::mfa

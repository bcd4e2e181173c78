#pragma once

#include <string>
#include <string_view>

// Enrolment codes: otpauth://totp/LABEL?secret=...&issuer=... URIs, parsed
// rather than searched, so that nothing but the secret parameter can become
// the secret and no code asks for codes the display loop cannot make.
#include "core/result.hpp"
#include "core/secret.hpp"

namespace morvath::mfa {

struct EnrolmentCode {
  Secret secret;  // upper case, checked with totpSecretProblem
  // The `issuer` parameter, else the label's prefix before ":"; percent-decoded
  // and as sent (escape it before showing it).
  std::string issuer;
  // The 12-digit AWS account number the label names after its last "@"
  // ("Amazon Web Services:<user>@<number>"); empty when it names none.
  std::string accountNumber;
};

// True when the text starts with the otpauth:// scheme (any case).
bool isOtpauthUri(std::string_view text);

// Parses an enrolment URI. Refused: another scheme or type (hotp included),
// a missing, repeated or malformed secret, a secret of the wrong length (it
// is never cut), and algorithm, digits or period other than SHA1, 6 and 30.
// The Input error names the refused parameter and value, never the secret.
Result<EnrolmentCode> parseEnrolmentUri(std::string_view uri);

}  // namespace morvath::mfa

#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/secret.hpp"
#include "mfa/any_screen.hpp"
#include "mfa/picture.hpp"
#include "mfa/screen_qr.hpp"

// Obtaining a TOTP secret: typed at a prompt, or read from QR codes on the screens.
namespace morvath::mfa {

struct CapturedSecret {
  Secret secret;
  // The issuer named by the enrolment URI the secret was read from, as sent;
  // empty when typed or when the code names none.
  std::string issuer;
  // The AWS account number the URI's label names; empty when typed or none.
  std::string accountNumber;
};

// Where captureTotp looks once nothing usable was typed.
struct TotpSources {
  std::function<Result<std::vector<GreyImage>>()> grab = grabAnyScreen;
  QrRecognizer recognize = recognizeGrey;
};

// What the command layer asks before captureTotp reads the answer.
inline constexpr std::string_view kTotpPrompt =
    "TOTP string or <Enter> to search for a visible QR code on screen : ";

// Takes the line the operator typed at kTotpPrompt when it is a valid secret;
// on an empty or malformed line searches every display for QR codes and
// returns the secret of each otpauth://totp/ enrolment code that
// parseEnrolmentUri accepts (a refused code is logged with its reason). On
// success at least one secret.
Result<std::vector<CapturedSecret>> captureTotp(std::string_view typed, const TotpSources& sources = {});

// The same with one line read from standard input.
Result<std::vector<CapturedSecret>> captureTotp(const TotpSources& sources = {});

// The secrets of the QR codes in a picture (a file, the clipboard); the
// picture's own error when it could not be read.
Result<std::vector<CapturedSecret>> secretsInPicture(const Result<GreyImage>& picture,
                                                     const QrRecognizer& recognize = recognizeGrey);

// Reads one line of standard input straight from its descriptor (no stdio
// buffer keeps a copy) and returns it trimmed when it is a valid secret.
Result<Secret> readTotpSecret();

// The typed line, trimmed, when it is a valid secret; otherwise why not.
Result<Secret> typedTotpSecret(std::string_view line);

// A secret as the prompt takes it: 64 characters of the Base32 alphabet in
// upper case (A to Z, 2 to 7).
bool isTotpSecret(std::string_view text);

// The text without Unicode white space at either end (UTF-8).
std::string_view trimSpace(std::string_view text);

}  // namespace morvath::mfa

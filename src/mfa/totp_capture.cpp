#include "mfa/totp_capture.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "core/log.hpp"
#include "core/secret.hpp"
#include "core/secret_line.hpp"
#include "core/utf8.hpp"
#include "mfa/enrolment_uri.hpp"
#include "mfa/totp_secret.hpp"

namespace morvath::mfa {
namespace {

constexpr std::string_view kEmptyInput = "empty TOTP string input use QR code";
constexpr std::string_view kInvalidInput = "invalid TOTP string found";
constexpr std::string_view kNoSecret = "no TOTP secret found on any display";
constexpr std::string_view kNoSecretInPicture = "no TOTP secret found in the picture";

bool whiteSpace(uint32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

// The code point of the well-formed UTF-8 sequence that fills `s` exactly, or
// none (a stray or overlong byte is never white space).
bool decodeExactly(std::string_view s, uint32_t& cp) {
  if (s.empty() || utf8SequenceLength(s, 0) != s.size()) return false;
  cp = utf8CodePoint(s, 0, s.size());
  return true;
}

// Byte length of the white-space character starting at the front / ending at the back; 0 if none.
size_t spaceAtFront(std::string_view s) {
  uint32_t cp = 0;
  for (size_t n = 1; n <= std::min<size_t>(3, s.size()); ++n)
    if (decodeExactly(s.substr(0, n), cp) && whiteSpace(cp)) return n;
  return 0;
}

size_t spaceAtBack(std::string_view s) {
  uint32_t cp = 0;
  for (size_t n = 1; n <= std::min<size_t>(3, s.size()); ++n)
    if (decodeExactly(s.substr(s.size() - n), cp) && whiteSpace(cp)) return n;
  return 0;
}

}  // namespace

std::string_view trimSpace(std::string_view text) {
  while (size_t n = spaceAtFront(text)) text.remove_prefix(n);
  while (size_t n = spaceAtBack(text)) text.remove_suffix(n);
  return text;
}

bool isTotpSecret(std::string_view text) {
  // Upper case only, as the prompt has always asked; the rest is the vault's check.
  return std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
         totpSecretProblem(text).empty();
}

Result<Secret> typedTotpSecret(std::string_view line) {
  const std::string_view text = trimSpace(line);
  if (text.empty()) return errorOf(Error::Kind::Input, std::string(kEmptyInput));
  if (!isTotpSecret(text)) return errorOf(Error::Kind::Input, std::string(kInvalidInput));
  return Secret(text);
}

Result<Secret> readTotpSecret() {
  // A read failure is taken as what was read: nothing, so the screens are searched.
  const SecretLine line = readSecretLine(STDIN_FILENO);
  return typedTotpSecret(line.outcome == SecretLine::Outcome::Line ? line.text.view() : std::string_view());
}

namespace {

// The secret of each code found in the images; `none` when no code holds one.
Result<std::vector<CapturedSecret>> secretsInImages(std::span<const GreyImage> images,
                                                    const QrRecognizer& recognize, std::string_view none) {
  Result<std::vector<qr::QrData>> found = recognizeScreenQr(images, recognize);
  if (!found) {
    logDebug(lastLine(found.error()));
    return found.error();
  }
  // The payloads hold the secrets in the clear: wiped once read, whatever is found.
  struct PayloadWipe {
    std::vector<qr::QrData>& codes;
    ~PayloadWipe() {
      for (qr::QrData& code : codes) wipeString(code.payload);
    }
  } wipe{found.value()};

  std::vector<CapturedSecret> secrets;
  for (const qr::QrData& code : found.value()) {
    Result<EnrolmentCode> parsed = parseEnrolmentUri(code.payload);
    if (!parsed) {
      logLine(lastLine(parsed.error()));
      continue;
    }
    EnrolmentCode& enrolment = parsed.value();
    secrets.push_back(
        {std::move(enrolment.secret), std::move(enrolment.issuer), std::move(enrolment.accountNumber)});
  }
  if (secrets.empty()) return errorOf(Error::Kind::Input, std::string(none));
  return secrets;
}

}  // namespace

Result<std::vector<CapturedSecret>> captureTotp(std::string_view typedLine, const TotpSources& sources) {
  Result<Secret> typed = typedTotpSecret(typedLine);
  if (typed) {
    std::vector<CapturedSecret> secrets;
    secrets.push_back({std::move(typed).value(), {}, {}});
    return secrets;
  }
  logLine(lastLine(typed.error()));

  const Result<std::vector<GreyImage>> screens = sources.grab();
  if (!screens) return screens.error();
  return secretsInImages(screens.value(), sources.recognize, kNoSecret);
}

Result<std::vector<CapturedSecret>> captureTotp(const TotpSources& sources) {
  const SecretLine line = readSecretLine(STDIN_FILENO);
  return captureTotp(line.outcome == SecretLine::Outcome::Line ? line.text.view() : std::string_view(),
                     sources);
}

Result<std::vector<CapturedSecret>> secretsInPicture(const Result<GreyImage>& picture,
                                                     const QrRecognizer& recognize) {
  if (!picture) return picture.error();
  return secretsInImages(std::span(&picture.value(), 1), recognize, kNoSecretInPicture);
}

}  // namespace morvath::mfa

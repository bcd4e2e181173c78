#include "mfa/totp_capture.hpp"

#include <algorithm>
#include <cstdint>

#include "core/console.hpp"
#include "core/log.hpp"
#include "core/utf8.hpp"

namespace morvath::mfa {
namespace {

constexpr size_t kSecretLength = 64;
constexpr std::string_view kEmptyInput = "empty TOTP string input use QR code";
constexpr std::string_view kInvalidInput = "invalid TOTP string found";
constexpr std::string_view kExtractFailed = "extract of TOTP secret failed";
constexpr std::string_view kNoSecret = "no TOTP secret found on any display";
constexpr std::string_view kNoSecretInPicture = "no TOTP secret found in the picture";

bool secretChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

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

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      decoded.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
               hexValue(text[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

// Drops C0 controls, DEL and the C1 controls (U+0080 to U+009F in UTF-8), which
// a terminal could take for commands.
std::string withoutControls(std::string_view text) {
  std::string kept;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c < 0x20 || c == 0x7f) continue;
    if (c == 0xc2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) >= 0x80 &&
        static_cast<uint8_t>(text[i + 1]) <= 0x9f) {
      ++i;
      continue;
    }
    kept.push_back(text[i]);
  }
  return kept;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(),
                                                    [&](char p, char t) { return p == lower(t); });
}

}  // namespace

std::string_view trimSpace(std::string_view text) {
  while (size_t n = spaceAtFront(text)) text.remove_prefix(n);
  while (size_t n = spaceAtBack(text)) text.remove_suffix(n);
  return text;
}

bool isTotpSecret(std::string_view text) {
  return text.size() == kSecretLength && std::all_of(text.begin(), text.end(), secretChar);
}

SecretResult extractTotpSecret(std::string_view payload) {
  size_t run = 0;
  for (size_t i = 0; i < payload.size(); ++i) {
    run = secretChar(payload[i]) ? run + 1 : 0;
    if (run == kSecretLength) return {std::string(payload.substr(i + 1 - kSecretLength, kSecretLength)), {}};
  }
  return {{}, std::string(kExtractFailed)};
}

std::string otpauthIssuer(std::string_view payload) {
  if (!startsWithNoCase(payload, "otpauth://")) return {};
  const size_t question = payload.find('?');
  if (question == std::string_view::npos) return {};
  std::string_view query = payload.substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    if (pair.starts_with("issuer=")) return withoutControls(percentDecode(pair.substr(7)));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

SecretResult readTotpSecret(std::string_view prompt) {
  out(prompt);
  const std::string line = readLine().value_or("");
  const std::string_view text = trimSpace(line);
  if (text.empty()) return {{}, std::string(kEmptyInput)};
  if (!isTotpSecret(text)) return {{}, std::string(kInvalidInput)};
  return {std::string(text), {}};
}

namespace {

// The secret of each code found in the images; `none` when no code holds one.
TotpResult secretsInImages(std::span<const GreyImage> images, const QrRecognizer& recognize,
                           std::string_view none) {
  QrCodesResult found = recognizeScreenQr(images, recognize);
  if (!found.error.empty()) {
    logDebug(found.error);
    return {{}, std::move(found.error)};
  }

  TotpResult result;
  for (const qr::QrData& code : found.codes) {
    SecretResult secret = extractTotpSecret(code.payload);
    if (!secret.error.empty()) {
      logLine(secret.error);
      continue;
    }
    result.secrets.push_back({std::move(secret.secret), otpauthIssuer(code.payload)});
  }
  if (result.secrets.empty()) result.error = none;
  return result;
}

}  // namespace

TotpResult captureTotp(const TotpSources& sources) {
  SecretResult typed = readTotpSecret("TOTP string or <Enter> to search for a visible QR code on screen : ");
  if (typed.error.empty()) return {{{std::move(typed.secret), {}}}, {}};
  logLine(typed.error);

  const GreyImagesResult screens = sources.grab();
  if (!screens.error.empty()) return {{}, screens.error};
  return secretsInImages(screens.images, sources.recognize, kNoSecret);
}

TotpResult secretsInPicture(const PictureResult& picture, const QrRecognizer& recognize) {
  if (!picture.error.empty()) return {{}, picture.error};
  return secretsInImages(std::span(&picture.image, 1), recognize, kNoSecretInPicture);
}

}  // namespace morvath::mfa

/*
 * Takes an otpauth URI apart into a secret, an issuer and, where the label has one, an account
 * number. parseEnrolmentUri cuts the text into type, label and query while it is still escaped,
 * and decodes the pieces afterwards, so an escaped delimiter cannot shift the cuts. Parameters
 * that ask for anything but six-digit, 30-second SHA1 codes are refused; leaving them out is
 * accepted.
 */
#include "mfa/enrolment_uri.hpp"

#include <algorithm>
#include <optional>

#include "core/ascii.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "mfa/totp_secret.hpp"

namespace morvath::mfa {
namespace {

constexpr std::string_view kScheme = "otpauth://";
constexpr std::size_t kAccountNumberLength = 12;

// %HH escapes decoded, "+" read as a blank (form encoding); nullopt for a
// malformed escape.
std::optional<std::string> percentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      decoded.push_back(' ');
    } else if (text[i] != '%') {
      decoded.push_back(text[i]);
    } else if (i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 && hexDigitValue(text[i + 2]) >= 0) {
      // "%4A" gives 4 * 16 + 10 = 74, the letter J. The loop's own step passes the percent sign,
      // and the line below passes the two digits.
      decoded.push_back(static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2])));
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return decoded;
}

Error refused(std::string why) { return errorOf(Error::Kind::Input, "enrolment code refused: " + why); }

// "name=value" for a message; the value as a terminal may show it.
std::string parameterText(std::string_view name, std::string_view value) {
  return std::string(name) + "=" + terminalSafe(value);
}

std::string accountNumberOf(std::string_view account) {
  const auto at = account.rfind('@');
  if (at == std::string_view::npos) return {};
  const std::string_view number = account.substr(at + 1);
  if (number.size() != kAccountNumberLength ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {};
  }
  return std::string(number);
}

}  // namespace

bool isOtpauthUri(std::string_view text) {
  return text.size() >= kScheme.size() && equalIgnoringAsciiCase(text.substr(0, kScheme.size()), kScheme);
}

Result<EnrolmentCode> parseEnrolmentUri(std::string_view uri) {
  if (!isOtpauthUri(uri)) return refused("not an otpauth:// URI");
  std::string_view rest = uri.substr(kScheme.size());
  rest = rest.substr(0, rest.find('#'));
  const auto slash = rest.find('/');
  const std::string_view type = rest.substr(0, slash);
  if (!equalIgnoringAsciiCase(type, "totp")) {
    return refused("type " + terminalSafe(type) + " (only time-based totp codes are shown)");
  }
  std::string_view label;
  std::string_view query;
  if (slash != std::string_view::npos) {
    const std::string_view path = rest.substr(slash + 1);
    const auto question = path.find('?');
    label = path.substr(0, question);
    if (question != std::string_view::npos) query = path.substr(question + 1);
  }

  EnrolmentCode code;
  std::optional<std::string> secret;
  std::optional<std::string> issuer;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // The query moves on before an empty pair is skipped; otherwise "a=1&&b=2" would never get
    // past the double '&'.
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    const auto equals = pair.find('=');
    const std::string_view name = pair.substr(0, equals);
    const std::string_view raw =
        equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1);
    const bool isSecret = equalIgnoringAsciiCase(name, "secret");
    // Decoding after the split keeps an escaped "%26" inside its value instead of starting a new
    // parameter. Unknown parameters are decoded too, so a malformed escape in one refuses the
    // code.
    auto value = percentDecode(raw);
    if (!value) {
      // The secret's value is kept out of the message, while other parameters are quoted.
      return refused(isSecret ? std::string("malformed percent escape in secret")
                              : "malformed percent escape in " + parameterText(name, raw));
    }
    if (isSecret) {
      // A repeated secret is refused, as a second one would otherwise silently replace the first.
      if (secret) return refused("secret is given twice");
      secret = std::move(*value);
    } else if (equalIgnoringAsciiCase(name, "issuer")) {
      if (issuer) return refused("issuer is given twice");
      issuer = std::move(*value);
    } else if (equalIgnoringAsciiCase(name, "algorithm")) {
      if (!equalIgnoringAsciiCase(*value, "SHA1"))
        return refused(parameterText(name, *value) + " (only SHA1 codes are shown)");
    } else if (equalIgnoringAsciiCase(name, "digits")) {
      if (*value != "6") return refused(parameterText(name, *value) + " (only 6-digit codes are shown)");
    } else if (equalIgnoringAsciiCase(name, "period")) {
      if (*value != "30") return refused(parameterText(name, *value) + " (only 30-second codes are shown)");
    }
  }
  if (!secret || secret->empty()) return refused("it has no secret parameter");
  if (auto problem = totpSecretProblem(*secret); !problem.empty()) return refused(problem);
  for (char& c : *secret) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  code.secret = Secret(std::move(*secret));

  const auto decodedLabel = percentDecode(label);
  if (!decodedLabel) return refused("malformed percent escape in the label");
  const std::string_view labelText = *decodedLabel;
  // The label was decoded first, so "%3A" separates as well as ':'. "Example:root@123456789012"
  // gives the issuer "Example", unless an issuer parameter was given, and the account number
  // 123456789012.
  const auto colon = labelText.find(':');
  std::string_view account = labelText;
  if (colon != std::string_view::npos) {
    if (!issuer) issuer = std::string(labelText.substr(0, colon));
    account = labelText.substr(colon + 1);
  }
  code.issuer = issuer.value_or("");
  code.accountNumber = accountNumberOf(account);
  return code;
}

}  // namespace morvath::mfa

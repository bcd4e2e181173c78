#include "cyberark/logon/platform_token.hpp"

#include <simdjson.h>

#include <algorithm>

#include "core/ascii.hpp"
#include "core/secret.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/answer.hpp"
#include "cyberark/logon/identity_address.hpp"
#include "cyberark/logon/identity_answer.hpp"
#include "cyberark/logon/identity_flow.hpp"
#include "cyberark/logon/token_lifetime.hpp"

namespace morvath::cyberark {
namespace {

constexpr std::string_view kPlatformTokenPath = "/oauth2/platformtoken";

// Form encoding; a Secret grows without leaving copies of what it held.
void appendFormEncoded(Secret& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xf]);
    }
  }
}

// The platform token for the service user `settings.user`, from Identity at `base`.
Result<SessionToken> platformToken(const LogonLink& link, const VaultSettings& settings,
                                   const std::string& base) {
  const std::string target = base + std::string(kPlatformTokenPath);
  Secret body(std::string_view("grant_type=client_credentials&client_id="));
  appendFormEncoded(body, settings.user);
  body.append("&client_secret=");
  appendFormEncoded(body, settings.password);
  Result<Answer> reply = link.send(
      LogonRequest{.url = target, .body = body.view(), .contentType = "application/x-www-form-urlencoded"});
  body.wipe();
  if (!reply) return reply.error();
  Answer& got = reply.value();
  simdjson::dom::parser parser;
  simdjson::dom::object root;
  const bool object =
      parser.parse(got.body.data(), got.body.size(), true).get_object().get(root) == simdjson::SUCCESS;
  if (!isSuccess(got.status)) {
    const std::string code = object ? text(root, "error") : "";
    const std::string description = object ? text(root, "error_description") : "";
    std::string said = terminalSafe(code);
    if (!description.empty()) said += (said.empty() ? "" : ": ") + terminalSafe(description);
    wipeString(got.body);
    const bool refused = got.status == 400 || got.status == 401 || got.status == 403;
    return withRequest(
        logonError(strprintf("Identity refused the service user %s%s", terminalSafe(settings.user).c_str(),
                             said.empty() ? strprintf(" (HTTP %ld)", got.status).c_str()
                                          : (" (" + said + ")").c_str()),
                   refused ? "check the username setting (the service user) and the password setting (its "
                             "client secret, given when the service user was made)"
                           : "try again later, or ask your Identity administrators"),
        target, got.status);
  }
  std::string_view token;
  const bool hasToken = object && member(root, "access_token").get_string().get(token) == simdjson::SUCCESS;
  std::string scheme = object ? text(root, "token_type") : "";
  if (scheme.empty()) scheme = "Bearer";
  const bool schemeUsable = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return isAsciiDigit(c) || (asciiLower(c) >= 'a' && asciiLower(c) <= 'z');
  });
  if (!hasToken || !isUsableToken(token) || !schemeUsable) {
    wipeString(got.body);
    return withRequest(
        errorOf(Error::Kind::Logon, "Logon failed: Identity answered something that is not a platform token"),
        target, got.status);
  }
  SessionToken session;
  session.token = Secret(token);
  session.scheme = scheme + " ";
  session.identityBase = base;
  session.expires = tokenEnd(object ? number(root, "expires_in") : std::nullopt);
  wipeString(got.body);
  return session;
}

class PlatformTokenLogon final : public LogonUnit {
 public:
  explicit PlatformTokenLogon(const LogonMethod& method) : prompt_(method.passwordPrompt) {}

  Result<SessionToken> logon(const LogonLink& link, VaultSettings& settings,
                             const LogonDialog& dialog) override {
    if (auto secret = askPasswordIfMissing(settings, dialog, prompt_, "the service user's client secret",
                                           "no client secret was given");
        !secret)
      return secret.error();
    auto address = identityAddress(link, settings);
    if (!address) return address.error();
    return platformToken(link, settings, address.value());
  }

  // The client secret is all it needs.
  bool replacesRefusedTokenUnattended(const VaultSettings& settings) const override {
    return !settings.password.empty();
  }

  bool changesPassword() const override { return false; }

  Result<void> logoff(const LogonLink& link, const SessionToken& session) override {
    return logOffAtVaultAndIdentity(link, session);
  }

 private:
  std::string_view prompt_;
};

}  // namespace

std::unique_ptr<LogonUnit> platformTokenLogon(const LogonMethod& method) {
  return std::make_unique<PlatformTokenLogon>(method);
}

}  // namespace morvath::cyberark

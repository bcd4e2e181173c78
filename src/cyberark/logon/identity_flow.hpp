#pragma once

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.hpp"
#include "cyberark/logon/identity_answer.hpp"
#include "cyberark/logon/logon_unit.hpp"

// What the steps of a CyberArk Identity logon share: the tenant's address,
// how a step is posted and its answer read, and how a step fails.
namespace morvath::cyberark {

inline constexpr std::string_view kStartPath = "/Security/StartAuthentication";
inline constexpr std::string_view kAdvancePath = "/Security/AdvanceAuthentication";
inline constexpr std::string_view kOobStatusPath = "/Security/OobAuthStatus";
inline constexpr std::string_view kLogoutPath = "/Security/Logout";
// The pause between two polls of an approval elsewhere.
inline constexpr std::chrono::seconds kPollPause{2};

// One request to Identity at `url`, as a native client that approves out of band.
LogonRequest identityRequest(std::string url, std::string_view body, bool withToken = false);

// One Identity logon as it goes from step to step.
struct Flow {
  const LogonLink& link;
  std::string base;  // the Identity host, after any pod redirect
  const LogonDialog& dialog;
  const VaultSettings& settings;
  std::string user;  // terminal-safe

  std::string url(std::string_view path) const { return base + std::string(path); }
  Result<Answer> post(std::string_view path, std::string_view body) const {
    return link.send(identityRequest(url(path), body));
  }
};

// When an approval elsewhere (or a browser logon) is given up: ten times the timeout setting.
std::chrono::steady_clock::time_point approvalDeadline(const Flow& flow);
long long approvalSeconds(const Flow& flow);

// A step posted and its answer read; anything that is not an Identity
// answer is an error. The body is wiped once read: the last answer holds the token.
Result<IdentityAnswer> postStep(const Flow& flow, std::string_view path, std::string_view body);

// The session Identity gave at `path`, once its token is usable.
Result<SessionToken> tokenFrom(const Flow& flow, IdentityAnswer& done, std::string_view path);

// Ends an Identity token's session at the vault first, then at Identity.
Result<void> logOffAtVaultAndIdentity(const LogonLink& link, const SessionToken& session);

Error logonError(std::string summary, std::string hint);
// `error` as the answer of a POST to `url` with `status`.
Error withRequest(Error error, std::string_view url, long status);

// The body of a JSON object of text members, in the order given.
std::string jsonObject(std::initializer_list<std::pair<std::string_view, std::string_view>> members);

}  // namespace morvath::cyberark

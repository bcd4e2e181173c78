#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "cyberark/vault.hpp"

// One way of logging on, as the vault client sees it: it logs on over the
// run's connection, says what it allows, and ends its session where it
// opened it. The vault client holds the unit its settings chose and asks the
// unit, never which method is in use.
namespace morvath::cyberark {

// One request of a logon or a logoff.
struct LogonRequest {
  HttpMethod method = HttpMethod::Post;
  std::string url;  // complete: the vault's or Identity's address and the path
  std::string_view body{};
  bool withToken = false;  // the session's token goes with it: a logoff
  Delivery delivery = Delivery::Once;
  std::size_t limit = kLogonAnswerLimit;
  std::string_view contentType = "application/json";
  std::vector<std::string> headers{};  // further header lines
};

// The run's connection as a logon sees it: requests go out as every other
// request of the run does (interruption, timeouts, the answer's limit), and a
// token the vault refuses here is never replaced by another logon.
class LogonLink {
 public:
  using Send = std::function<Result<Answer>(const LogonRequest& request)>;
  LogonLink(Send send, std::string_view vaultBase) : send_(std::move(send)), vaultBase_(vaultBase) {}

  Result<Answer> send(const LogonRequest& request) const { return send_(request); }
  // The vault's base address followed by `path` ("" for the address alone).
  std::string vaultUrl(std::string_view path) const { return vaultBase_ + std::string(path); }

 private:
  Send send_;
  std::string vaultBase_;
};

class LogonUnit {
 public:
  virtual ~LogonUnit() = default;

  // Logs on: the session, or why not. A password typed now, or changed at
  // this logon, is put into `settings` for any later logon of the run.
  virtual Result<SessionToken> logon(const LogonLink& link, VaultSettings& settings,
                                     const LogonDialog& dialog) = 0;
  // Whether a token the vault refused during a run that logged on by itself
  // may be replaced by one fresh logon with what the run holds, nobody at a
  // terminal being needed for it.
  virtual bool replacesRefusedTokenUnattended(const VaultSettings& settings) const = 0;
  // Whether the operator can change the vault password at this logon.
  virtual bool changesPassword() const = 0;
  // Ends `session` everywhere this logon opened it; each request carries its token.
  virtual Result<void> logoff(const LogonLink& link, const SessionToken& session) = 0;
};

// Asks for the password (or client secret) with `prompt` when the settings
// hold none, and puts it there; `what` names it in the errors ("your vault
// password"). Without a terminal, or given empty, it is an error: a logon
// with an empty password would only count toward a lockout.
Result<void> askPasswordIfMissing(VaultSettings& settings, const LogonDialog& dialog, std::string_view prompt,
                                  std::string_view what, std::string_view noneGiven);

// Ends the session at the vault: every logon opened one there.
Result<void> logOffAtVault(const LogonLink& link);

}  // namespace morvath::cyberark

#include "cyberark/logon/vault_logon.hpp"

#include <cctype>
#include <optional>
#include <string>

#include "core/json_string.hpp"
#include "core/secret.hpp"
#include "core/strprintf.hpp"
#include "cyberark/answer.hpp"

namespace morvath::cyberark {
namespace {

constexpr std::string_view kRadiusChallenge = "ITATS542I";
constexpr int kMostChallenges = 3;

// The logon body. A concurrent session, so that a session kept for later
// commands does not end the operator's others. newPassword only when the
// operator chose a new password: the vault makes whatever it holds the
// user's password.
std::string logonBody(std::string_view username, std::string_view password,
                      std::optional<std::string_view> newPassword) {
  return "{\"username\":" + jsonQuote(username) + ",\"password\":" + jsonQuote(password) +
         (newPassword ? ",\"newPassword\":" + jsonQuote(*newPassword) : std::string()) +
         ",\"concurrentSession\":true}";
}

// The vault refuses a password that must be changed with its own words for
// it; its codes for it differ between versions, its message says "expired"
// or that the password must be changed.
bool mustChangePassword(std::string_view message) {
  std::string lower(message);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("password") != std::string::npos &&
         (lower.find("expired") != std::string::npos || lower.find("must be changed") != std::string::npos ||
          lower.find("must change") != std::string::npos);
}

// One logon of a run: where it is posted, with what, and who answers.
struct Attempt {
  const LogonLink& link;
  VaultSettings& settings;
  const LogonDialog& dialog;
  std::string_view path;

  Result<Answer> post(std::string_view password, std::optional<std::string_view> newPassword = std::nullopt) {
    std::string body = logonBody(settings.user, password, newPassword);
    Result<Answer> reply = link.send(LogonRequest{.url = link.vaultUrl(path), .body = body});
    wipeString(body);
    return reply;
  }

  Error failed(const Answer& reply) const {
    Error error = answerError(HttpMethod::Post, link.vaultUrl(path), reply, "a token");
    error.kind = Error::Kind::Logon;
    if (reply.status == 401 || reply.status == 403 || error.code == "PASWS013E")
      error.hint = "check the username, password and authtype settings";
    return error;
  }
};

// The logon again with the new password `chosen`, in `reply`; on success
// it becomes the run's password.
void logOnWithNewPassword(Attempt& at, std::string chosen, Result<Answer>& reply) {
  reply = at.post(at.settings.password, chosen);
  if (reply && isSuccess(reply.value().status)) {
    // Any later logon of the run (a token that ended) needs the new one.
    wipeString(at.settings.password);
    at.settings.password = std::move(chosen);
    at.settings.changePassword = false;  // a later logon of the run (a token that ended) changes nothing
    if (at.dialog.notice)
      at.dialog.notice(
          "The vault changed your password: where the password setting holds the old one, put the new one");
  } else {
    wipeString(chosen);
  }
}

// After a refusal saying the password must be changed: the logon again
// with a new password from the dialog, in `reply`; an error when none comes.
Result<void> changeExpiredPassword(Attempt& at, Result<Answer>& reply) {
  if (!reply || isSuccess(reply.value().status)) return {};
  const auto refusal = errorObject(reply.value().body);
  if (!refusal || !mustChangePassword(refusal->message)) return {};
  auto asked = ask(at.dialog.newPassword, "The vault says: " + refusal->message);
  if (!asked) return asked.error();
  std::optional<std::string>& chosen = asked.value();
  if (!chosen) {
    Error error = answerError(HttpMethod::Post, at.link.vaultUrl(at.path), reply.value(), "a token");
    error.kind = Error::Kind::Logon;
    error.hint =
        "the vault wants a new password for this user before it logs you on: run morvath logon on a "
        "terminal, "
        "which asks for one, or change it in the vault's web interface; then set the password setting to it";
    return error;
  }
  logOnWithNewPassword(at, std::move(*chosen), reply);
  return {};
}

// The logon that changes the password as the operator asked (changePassword).
Result<void> changePassword(Attempt& at, Result<Answer>& reply) {
  auto asked = ask(at.dialog.newPassword, "A new vault password for " + at.settings.user);
  if (!asked) return asked.error();
  std::optional<std::string>& chosen = asked.value();
  if (!chosen)
    return errorOf(Error::Kind::Setting,
                   "no new password: the change of the vault password asks for it on a terminal");
  logOnWithNewPassword(at, std::move(*chosen), reply);
  return {};
}

// RADIUS challenges, answered with the vault's prompt until it answers
// otherwise; `reply` is then the last answer.
Result<void> answerChallenges(Attempt& at, Result<Answer>& reply) {
  for (int round = 0;; ++round) {
    if (!reply) return reply.error();
    const Answer& got = reply.value();
    // Vaults send the challenge with 500, some proxies and versions with 401 or 200.
    const auto challenge = errorObject(got.body);
    if (!challenge || challenge->code != kRadiusChallenge) return {};
    if (round == kMostChallenges) {
      Error error = at.failed(got);
      error.hint = strprintf("the vault asked more than %d times", kMostChallenges);
      return error;
    }
    auto asked = ask(at.dialog.answer, challenge->message);
    if (!asked) return asked.error();
    std::optional<std::string>& passcode = asked.value();
    if (!passcode) {
      Error error = at.failed(got);
      error.hint =
          "the vault asks for a RADIUS passcode and there is no terminal to answer on: run it on a terminal, "
          "or "
          "give the password setting as password,passcode";
      return error;
    }
    reply = at.post(*passcode);
    wipeString(*passcode);
  }
}

class VaultLogon final : public LogonUnit {
 public:
  VaultLogon(const LogonMethod& method, bool radius)
      : path_(method.vaultPath), prompt_(method.passwordPrompt), radius_(radius) {}

  Result<SessionToken> logon(const LogonLink& link, VaultSettings& settings,
                             const LogonDialog& dialog) override {
    if (auto password = askPasswordIfMissing(settings, dialog, prompt_, "your vault password",
                                             "no vault password was given");
        !password)
      return password.error();
    Attempt at{link, settings, dialog, path_};
    Result<Answer> reply = Answer{};
    if (settings.changePassword) {
      if (auto changed = changePassword(at, reply); !changed) return changed.error();
    } else {
      reply = at.post(settings.password);
      if (auto changed = changeExpiredPassword(at, reply); !changed) return changed.error();
    }
    if (radius_) {
      if (auto answered = answerChallenges(at, reply); !answered) return answered.error();
    }
    if (!reply) return reply.error();
    Answer& got = reply.value();
    std::optional<std::string> token = isSuccess(got.status) ? jsonString(got.body) : std::nullopt;
    if (!token) return at.failed(got);
    wipeString(got.body);
    if (!isUsableToken(*token)) {
      wipeString(*token);
      return errorOf(Error::Kind::Logon, "Logon failed: the vault answered something that is not a token");
    }
    SessionToken session;
    session.token = Secret(std::move(*token));
    return session;
  }

  // With the password the run holds; a RADIUS passcode is good once only.
  bool replacesRefusedTokenUnattended(const VaultSettings& settings) const override {
    return !radius_ && !settings.password.empty();
  }

  bool changesPassword() const override { return !radius_; }

  Result<void> logoff(const LogonLink& link, const SessionToken&) override { return logOffAtVault(link); }

 private:
  std::string_view path_;
  std::string_view prompt_;
  bool radius_;
};

}  // namespace

std::unique_ptr<LogonUnit> passwordLogon(const LogonMethod& method) {
  return std::make_unique<VaultLogon>(method, false);
}

std::unique_ptr<LogonUnit> radiusLogon(const LogonMethod& method) {
  return std::make_unique<VaultLogon>(method, true);
}

}  // namespace morvath::cyberark

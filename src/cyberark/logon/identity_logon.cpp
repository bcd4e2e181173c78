#include "cyberark/logon/identity_logon.hpp"

#include "core/ascii.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/logon/identity_address.hpp"
#include "cyberark/logon/identity_steps.hpp"

namespace morvath::cyberark {
namespace {

// NewPackage answers and challenges followed before the logon is given up.
constexpr int kMostChallengeSteps = 16;

// The challenges of the session `sessionId` answered one after another until
// Identity gives its token.
Result<SessionToken> answerChallenges(const Flow& flow, const std::string& sessionId,
                                      std::vector<std::vector<Mechanism>> challenges) {
  std::size_t next = 0;
  for (int steps = 0;; ++steps) {
    if (next >= challenges.size() || steps == kMostChallengeSteps)
      return logonError("Logon failed: Identity asked for nothing more but gave no token",
                        "ask your Identity administrators about the authentication profile of " + flow.user);
    const std::vector<Mechanism>& offered = challenges[next];
    const Result<std::size_t> chosen = chooseMechanism(flow, offered);
    if (!chosen) return chosen.error();
    const Challenge at{sessionId, offered[chosen.value()], mechanismLabel(offered[chosen.value()])};
    Result<IdentityAnswer> advanced = answerMechanism(flow, at);
    if (!advanced) return advanced.error();
    IdentityAnswer& said = advanced.value();
    if (!said.success) return refusedAnswer(flow, at, said, kAdvancePath);
    if (equalIgnoringAsciiCase(said.summary, "LoginSuccess")) return tokenFrom(flow, said, kAdvancePath);
    // NoncommitalSuccess: taken, without saying whether it was right; the next challenge decides.
    if (equalIgnoringAsciiCase(said.summary, "StartNextChallenge") ||
        equalIgnoringAsciiCase(said.summary, "NoncommitalSuccess")) {
      ++next;
    } else if (equalIgnoringAsciiCase(said.summary, "NewPackage")) {
      challenges = std::move(said.challenges);  // `at` is not used past here
      next = 0;
    } else {
      return refusedAnswer(flow, at, said, kAdvancePath);
    }
  }
}

class IdentityLogon final : public LogonUnit {
 public:
  // Identity asks for the password itself, as one of its challenges.
  Result<SessionToken> logon(const LogonLink& link, VaultSettings& settings,
                             const LogonDialog& dialog) override {
    auto address = identityAddress(link, settings);
    if (!address) return address.error();
    Flow flow{link, std::move(address).value(), dialog, settings, terminalSafe(settings.user)};
    Result<IdentityAnswer> started = start(flow);
    if (!started) return started.error();
    IdentityAnswer step = std::move(started).value();
    // A logon Identity remembers (its cookie) is done at the start.
    if (equalIgnoringAsciiCase(step.summary, "LoginSuccess") || !step.token.empty())
      return tokenFrom(flow, step, kStartPath);
    if (!step.redirectUrl.empty()) {
      Result<IdentityAnswer> done = browserLogon(flow, step);
      if (!done) return done.error();
      return tokenFrom(flow, done.value(), kOobStatusPath);
    }
    return answerChallenges(flow, step.sessionId, std::move(step.challenges));
  }

  // Its challenges need someone at a terminal.
  bool replacesRefusedTokenUnattended(const VaultSettings&) const override { return false; }

  bool changesPassword() const override { return false; }

  Result<void> logoff(const LogonLink& link, const SessionToken& session) override {
    return logOffAtVaultAndIdentity(link, session);
  }
};

}  // namespace

std::unique_ptr<LogonUnit> identityLogon(const LogonMethod&) { return std::make_unique<IdentityLogon>(); }

}  // namespace morvath::cyberark

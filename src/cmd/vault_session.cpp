#include "cmd/vault_session.hpp"

#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "cmd/cli/command.hpp"
#include "cmd/end_run.hpp"
#include "cmd/exit_request.hpp"
#include "cmd/secret_input.hpp"
#include "cmd/settings_values.hpp"
#include "core/ascii.hpp"
#include "core/console.hpp"
#include "core/hidden_prompt.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"

namespace morvath::cmd {
namespace {

constexpr long kLongestTimeout = 3600;

[[noreturn]] void endMissingSetting(std::string_view key, std::string_view what) {
  logFatal(
      strprintf("the %s setting is not set: give %s in the configuration file named above or as the "
                "environment variable %s",
                key, what, asciiUpper(key)));
}

std::chrono::seconds timeoutSettingOrEnd() {
  const std::string text = settings::getString("timeout");
  char* end = nullptr;
  const long seconds = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || seconds < 1 || seconds > kLongestTimeout) {
    logFatal(strprintf("the timeout setting must be a whole number of seconds from 1 to %ld: \"%s\"",
                       kLongestTimeout, text.c_str()));
  }
  return std::chrono::seconds(seconds);
}

}  // namespace

void addAccessReasonFlags(Command& command) {
  command.addTextFlag("reason", "Reason for the access, recorded by the vault").bindTo("reason");
  command.addTextFlag("ticket-id", "Ticket that authorises the access (with the ticketsystem setting)")
      .bindTo("ticketid");
}

cyberark::VaultSettings vaultSettingsOrEnd() {
  cyberark::VaultSettings vault;
  vault.address = settings::getString("cyberarkurl");
  if (vault.address.empty()) endMissingSetting("cyberarkurl", "the vault's address (https://...)");
  if (auto base = cyberark::baseAddress(vault.address); !base) endRun(base.error());
  vault.user = settings::getString("username");
  if (vault.user.empty()) endMissingSetting("username", "your vault user name");
  const std::string authType = settings::getString("authtype");
  const auto type = cyberark::parseAuthType(authType.empty() ? "ldap" : authType);
  if (!type)
    logFatal(strprintf("the authtype setting must be ldap, cyberark, radius, identity or oauth2: \"%s\"",
                       authType.c_str()));
  vault.authType = *type;
  vault.identityUrl = settings::getString("identityurl");
  if (const std::string discovery = settings::getString("discoveryurl"); !discovery.empty())
    vault.discoveryUrl = discovery;
  vault.caBundle = settings::getString("cacert");
  vault.timeout = timeoutSettingOrEnd();
  vault.machine = settings::getString("machine");
  if (vault.machine.empty()) vault.machine = "127.0.0.1";
  vault.consoleAddress = settings::getString("consoleaddress");
  vault.safe = settings::getString("safe");
  vault.reason = settings::getString("reason");
  vault.ticketingSystem = settings::getString("ticketsystem");
  vault.ticketId = settings::getString("ticketid");
  vault.noCache = settings::getBool("nocache");
  vault.cache = cacheSettings();
  // Asked last, once everything else is known to be usable.
  vault.password = settings::getString("password");
  // Identity asks for the password itself, as one of its challenges.
  if (vault.password.empty() && vault.authType != cyberark::AuthType::Identity) {
    const bool service = vault.authType == cyberark::AuthType::OAuth2;
    // A logon with an empty password would only count toward a lockout.
    if (isatty(STDIN_FILENO) != 1)
      endMissingSetting("password", service ? "the service user's client secret" : "your vault password");
    vault.password = promptHiddenOrEnd(service ? "Client secret: " : "Vault password: ").str();
    if (vault.password.empty())
      logFatal(service ? "no client secret was given" : "no vault password was given");
  }
  return vault;
}

std::optional<std::string> answerChallengeOrEnd(std::string_view prompt) {
  if (isatty(STDIN_FILENO) != 1) return std::nullopt;
  // The prompt is the vault's text: control characters are shown, not obeyed.
  std::string text = terminalSafe(prompt);
  if (!text.empty() && text.back() != ' ') text += ": ";
  return promptHiddenOrEnd(text).str();
}

cyberark::LogonDialog terminalDialog() {
  cyberark::LogonDialog dialog;
  dialog.answer = answerChallengeOrEnd;
  dialog.notice = [](std::string_view text) { out(std::string(text) + "\n"); };
  dialog.choose = [](std::string_view question,
                     std::span<const std::string> choices) -> std::optional<std::size_t> {
    if (isatty(STDIN_FILENO) != 1) return std::nullopt;
    out(std::string(question) + ":\n");
    for (std::size_t i = 0; i < choices.size(); ++i) outf("  %zu. %s\n", i + 1, choices[i].c_str());
    for (;;) {
      outf("Number (1-%zu): ", choices.size());
      const auto line = readLine();
      if (!line) return std::nullopt;
      char* end = nullptr;
      const unsigned long picked = std::strtoul(line->c_str(), &end, 10);
      if (end != line->c_str() && *end == '\0' && picked >= 1 && picked <= choices.size()) return picked - 1;
    }
  };
  dialog.codeWhileWaiting = [](std::chrono::milliseconds wait) -> std::optional<std::string> {
    if (isatty(STDIN_FILENO) != 1) {
      std::this_thread::sleep_for(wait);
      return std::nullopt;
    }
    auto line = readHiddenLineWithin(wait);
    if (!line) return std::nullopt;
    if (line->outcome == SecretLine::Outcome::Interrupted) throw ExitRequest{128 + line->signal};
    if (line->outcome == SecretLine::Outcome::Failed)
      logFatal("Cannot read from the terminal: " + line->error);
    if (line->outcome == SecretLine::Outcome::EndOfInput) {
      std::this_thread::sleep_for(wait);
      return std::nullopt;
    }
    return line->text.str();
  };
  return dialog;
}

namespace {

cyberark::Vault openOrEnd(cyberark::VaultSettings settings) {
  auto vault = cyberark::Vault::open(std::move(settings));
  if (!vault) endRun(vault.error());
  return std::move(vault).value();
}

}  // namespace

VaultSession::VaultSession() : VaultSession(vaultSettingsOrEnd()) {}

VaultSession::VaultSession(cyberark::VaultSettings settings) : vault_(openOrEnd(std::move(settings))) {
  if (auto logon = vault_.logon(terminalDialog()); !logon) endRun(logon.error());
}

VaultSession::~VaultSession() {
  if (auto logoff = vault_.logoff(); !logoff) logDebug("Logoff failed: " + describe(logoff.error()));
}

}  // namespace morvath::cmd

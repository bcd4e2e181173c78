#include "cmd/vault_session.hpp"

#include <unistd.h>

#include <cstdlib>

#include "cmd/cli/command.hpp"
#include "cmd/end_run.hpp"
#include "cmd/secret_input.hpp"
#include "cmd/settings_values.hpp"
#include "core/ascii.hpp"
#include "core/console.hpp"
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
    logFatal(strprintf("the authtype setting must be ldap, cyberark or radius: \"%s\"", authType.c_str()));
  vault.authType = *type;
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
  if (vault.password.empty()) {
    // A logon with an empty password would only count toward a lockout.
    if (isatty(STDIN_FILENO) != 1) endMissingSetting("password", "your vault password");
    vault.password = promptHiddenOrEnd("Vault password: ").str();
    if (vault.password.empty()) logFatal("no vault password was given");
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

namespace {

cyberark::Vault openOrEnd(cyberark::VaultSettings settings) {
  auto vault = cyberark::Vault::open(std::move(settings));
  if (!vault) endRun(vault.error());
  return std::move(vault).value();
}

}  // namespace

VaultSession::VaultSession() : VaultSession(vaultSettingsOrEnd()) {}

VaultSession::VaultSession(cyberark::VaultSettings settings) : vault_(openOrEnd(std::move(settings))) {
  if (auto logon = vault_.logon(answerChallengeOrEnd); !logon) endRun(logon.error());
}

VaultSession::~VaultSession() {
  if (auto logoff = vault_.logoff(); !logoff) logDebug("Logoff failed: " + describe(logoff.error()));
}

}  // namespace morvath::cmd

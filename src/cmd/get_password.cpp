/*
 * Registers the getpassword command and carries it out. The vault listing is narrowed by the
 * search text and then to password-platform records, and the password is requested only when
 * exactly one is left. The flag and the action meet through the settings: displaypass is bound to
 * a setting that the action reads back by name.
 */
#include <vector>

#include "cmd/clipboard.hpp"
#include "cmd/commands.hpp"
#include "cmd/vault_session.hpp"
#include "cmd/filter_accounts.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/accounts.hpp"
#include "cyberark/passwords.hpp"

namespace morvath::cmd {

void registerGetPassword(Command& root) {
  Command& cmd =
      root.addCommand({.name = "getpassword",
                       .shortHelp = "Retrieve the password from CyberArk for a specified account",
                       .longHelp = "Retrieve the password from CyberArk for a specified account\n         ",
                       .action = runGetPassword});
  cmd.addBoolFlag("displaypass", "Display the password on the screen in plain text").bindTo("displaypass");
  addAccessReasonFlags(cmd);
}

void runGetPassword(const Invocation& inv) {
  VaultSession session;
  const cyberark::AuthToken token = session.token();
  const auto listing = cyberark::getAccounts(token);
  const auto matches = filterAccounts(listing.accounts, {.search = inv.text("search")});
  // Holds pointers into matches.records, so matches must stay alive and unchanged while they are
  // in use.
  std::vector<const cyberark::PasswordVaultAccount*> passwordRecords;
  for (const auto& a : matches.records) {
    if (a.platformId == cyberark::kPasswordPlatform) passwordRecords.push_back(&a);
  }
  // Counted after the platform check, so a search that hits a password record and one on another
  // platform still passes. The front() below relies on logFatal not returning, as an empty vector
  // has no first element.
  if (passwordRecords.size() != 1) {
    logLine(strprintf("Filter returned %zu accounts\n\n", passwordRecords.size()));
    logFatal("getpassword requires a single account filter");
  }
  const auto& account = *passwordRecords.front();
  const std::string password = cyberark::getPassword(token, account.id);
  outf("Account Name : %s\n", terminalSafe(account.name).c_str());
  outf("User Name : %s\n", terminalSafe(account.userName).c_str());
  outf("Safe : %s\n", terminalSafe(account.safeName).c_str());
  outf("Account Number : %12s\n\n", terminalSafe(account.platformAccount.awsAccountId).c_str());
  // Reported as delivered only once the clipboard took it.
  const std::string clipboardError = clipboard::write(password);
  if (clipboardError.empty()) out("Password delivered to your local OS clipboard\n");
  // Comes before the fatal exit below, so a user who asked for the password on screen still gets
  // it when the clipboard fails.
  if (settings::getBool("displaypass")) out("Password : [  " + password + "  ]\n");
  if (!clipboardError.empty()) logFatal("Password not delivered to the clipboard: " + clipboardError);
}

}  // namespace morvath::cmd

/*
 * Registers the getpassword command and carries it out: it logs in with the username and password
 * settings, filters the account listing by the search text, and keeps the password-platform
 * records. Exactly one must be left before its password is requested. The displaypass flag reaches
 * the action through the setting it is bound to.
 */
#include <vector>

#include "cmd/clipboard.hpp"
#include "cmd/commands.hpp"
#include "cmd/filteraccounts.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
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
}

void runGetPassword(const Invocation& inv) {
  const auto token = cyberark::Auth(settings::getString("username"), settings::getString("password"));
  const auto listing = cyberark::GetAccounts(token);
  const auto matches = FilterAccts(listing.accounts, "", "", "", "", "", "", inv.text("search"));
  // Pointers into matches.PV: copying, moving or changing matches after this loop would put them
  // at risk.
  std::vector<const cyberark::PasswordVaultAccount*> passwordRecords;
  for (const auto& a : matches.PV) {
    if (a.Platformid == cyberark::kPasswordPlatform) passwordRecords.push_back(&a);
  }
  // Only password-platform records count, so two matches of which one is on another platform leave
  // 1 and pass. With 0 left, the front() below has no element to return, so logFatal must not come
  // back.
  if (passwordRecords.size() != 1) {
    logLine(strprintf("Filter returned %zu accounts\n\n", passwordRecords.size()));
    logFatal("getpassword requires a single account filter");
  }
  const auto& account = *passwordRecords.front();
  const std::string password = cyberark::GetPassword(token, account.ID);
  outf("Account Name : %s\n", account.Name.c_str());
  outf("User Name : %s\n", account.Username.c_str());
  outf("Safe : %s\n", account.Safename.c_str());
  outf("Account Number : %12s\n\n", account.Platformaccount.AWSAccountId.c_str());
  out("Password delivered to your local OS clipboard\n");
  if (settings::getBool("displaypass")) out("Password : [  " + password + "  ]\n");
  clipboard::write(password);  // a failure is not reported
}

}  // namespace morvath::cmd

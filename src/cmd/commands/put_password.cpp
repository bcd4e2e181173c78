/*
 * Stores a new password in CyberArk for the one account that the safe and search settings select.
 * The password is obtained first, then a vault session is opened, the listing is fetched and
 * filtered, and the update is sent under the id of the remaining record. A selection of any other
 * size is logged and ends the run before anything is written.
 */
#include "cmd/account_listing.hpp"
#include "cmd/commands/commands.hpp"
#include "cmd/end_run.hpp"
#include "cmd/filter_accounts.hpp"
#include "cmd/new_password.hpp"
#include "cmd/record_output.hpp"
#include "cmd/vault_session.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/secret.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/accounts.hpp"
#include "cyberark/passwords.hpp"

namespace morvath::cmd {

void registerPutPassword(Command& root) {
  Command& cmd = root.addCommand(
      {.name = "putpassword",
       .shortHelp = "Storing or updating a password value in CyberArk",
       .longHelp = "Allows you to use the standard filtering to find and\n\tupdate an accounts password in "
                   "CyberArk.\n\t\n\tThe filtering criteria must return only a single account for \n\tthe "
                   "password update.   Any filter that returns more than one \n\taccount will fail.",
       .action = runPutPassword});
  cmd.addTextFlag("accountpassword",
                  "Password for the account to be stored in CyberArk (- reads it from standard input)");
}

void runPutPassword(const Invocation& inv) {
  // Comes before the session, so a run that ends here has not asked for the listing.
  const Secret newPassword = newPasswordOrEnd(inv.text("accountpassword"));
  const std::string safe = settings::getString("safe");
  const std::string search = settings::getString("search");
  VaultSession session;
  const cyberark::AuthToken token = session.token();
  const auto listing = accountsOrEnd(token);
  const auto matches = filterAccountsOrEnd(listing.accounts, {.safe = safe, .search = search});
  // Zero matches are refused just like two or more, and logFatal throws, so front() below has
  // exactly one record to return.
  if (matches.records.size() != 1) {
    logLine(
        strprintf("putpasswd only support single accounts.  Filter returned %zu", matches.records.size()));
    logRecords(matches);
    logFatal("Cannot continue.");
  }
  const auto& account = matches.records.front();
  // On an ordinary error the text given here is logged before the error's own last line and the
  // run ends with status 1.
  valueOrEnd(cyberark::putPassword(token, account.id, newPassword), {"Password update unsuccessful"});
  outf("Password successfully updated in CyberArk for AWS Account %s\n",
       terminalSafe(account.platformAccount.awsAccountId).c_str());
}

}  // namespace morvath::cmd

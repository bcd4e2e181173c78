/*
 * Changes the name, platform id, AWS account number or AWS account name of a single CyberArk
 * record. The filter flags must narrow the listing to one record; a copy of it takes the values of
 * the set- flags, and updateAccount receives both the old and the wanted state. The record that
 * call returns is then printed next to the old one, so the operator sees the outcome rather than
 * the request.
 */
#include "cmd/account_listing.hpp"
#include "cmd/commands/commands.hpp"
#include "cmd/end_run.hpp"
#include "cmd/filter_accounts.hpp"
#include "cmd/record_output.hpp"
#include "cmd/vault_session.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/account_update.hpp"
#include "cyberark/accounts.hpp"

namespace morvath::cmd {

void registerUpdateAccount(Command& root) {
  Command& cmd = root.addCommand(
      {.name = "updateaccount",
       .shortHelp = "Updates information in CyberArk for a given account record",
       .longHelp = "Updates information about an account in CyberArk. \n\t\n\tThis command allows the "
                   "updating of multiple attributes for a CyberArk account\n\tincluding:\n\t\n\t  - AWS "
                   "Account ID\n\t  - AWS Account Name\n\t  - Platform ID\n\t  - Account Name\n\t  \n\t This "
                   "does not allow for the updating of the stored password information which \n\t is "
                   "accomplished with the 'putpassword' command.",
       .action = runUpdateAccount});
  cmd.addTextFlag("id", "Filter on Id for the accounts to list");
  cmd.addTextFlag("name", "Filter on Name for the accounts to list");
  cmd.addTextFlag("platformid", "Filter on Platformid for the accounts to list");
  cmd.addTextFlag("safe", "Filter on safe name for the accounts to list");
  cmd.addTextFlag("accountnum", "Filter on accountnum for the accounts to list");
  cmd.addTextFlag("awsaccountname", "Filter on accountname for the accounts to list");
  // Shadows the persistent --search (and with it -s) on this command; not bound to the search setting.
  cmd.addTextFlag("search", "Filter on any attribute for the accounts to list");
  cmd.addTextFlag("set-name", "Set new Name for the account");
  cmd.addTextFlag("set-platformid", "Set new Platformid for the account");
  cmd.addTextFlag("set-accountnum", "Set new accountnum for the account");
  cmd.addTextFlag("set-awsaccountname", "Set new accountname for the account");
}

void runUpdateAccount(const Invocation& inv) {
  // A forbidden mix of filters, such as --search with --name, is refused inside
  // filterAccountsOrEnd, which is after the session has been opened and the listing fetched.
  VaultSession session;
  const cyberark::AuthToken token = session.token();
  // The command's own --search, not the search setting of the persistent flag.
  const cyberark::PasswordVaultAccounts selected =
      filterAccountsOrEnd(accountsOrEnd(token).accounts, {.id = inv.text("id"),
                                                          .accountName = inv.text("awsaccountname"),
                                                          .name = inv.text("name"),
                                                          .accountNumber = inv.text("accountnum"),
                                                          .safe = inv.text("safe"),
                                                          .platformId = inv.text("platformid"),
                                                          .search = inv.text("search")});
  // With no filter given every record is selected, so this check keeps a bare updateaccount from
  // picking a record at random, unless the listing holds exactly one.
  if (selected.records.size() != 1) {
    logLine(strprintf("Update only support single accounts.  Filter returned %d",
                      static_cast<int>(selected.records.size())));
    logRecords(selected);
    logFatal("Cannot continue.");
  }

  const cyberark::PasswordVaultAccount& current = selected.records.front();
  // A full copy, so that members without a set- flag keep their present values, while current
  // stays unchanged as the old state for updateAccount and the printout.
  cyberark::PasswordVaultAccount desired = current;
  // An empty value leaves the member as it is.
  const auto apply = [&](std::string_view flag, std::string& member) {
    if (const std::string& value = inv.text(flag); !value.empty()) member = value;
  };
  // With none of these four flags given, desired equals current and updateAccount is still called.
  apply("set-name", desired.name);
  apply("set-accountnum", desired.platformAccount.awsAccountId);
  apply("set-awsaccountname", desired.platformAccount.accountName);
  apply("set-platformid", desired.platformId);

  const cyberark::PasswordVaultAccount after = valueOrEnd(cyberark::updateAccount(token, current, desired));
  out("Account values updated successfully.\n");
  out("Account ID : " + terminalSafe(current.id) + "\n");
  // The pairs hold addresses into current and after, which both outlive the loop, so the list
  // copies no strings. All four lines are printed, changed or not: with --set-name new on a record
  // named old, the first reads "old --> new", provided the returned record carries that name.
  for (const auto& [before, now] :
       {std::pair{&current.name, &after.name}, std::pair{&current.platformId, &after.platformId},
        std::pair{&current.platformAccount.awsAccountId, &after.platformAccount.awsAccountId},
        std::pair{&current.platformAccount.accountName, &after.platformAccount.accountName}})
    outf("%s --> %s\n", terminalSafe(*before).c_str(), terminalSafe(*now).c_str());
}

}  // namespace morvath::cmd

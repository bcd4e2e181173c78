#include "cmd/account_listing.hpp"
#include "cmd/commands/commands.hpp"
#include "cmd/end_run.hpp"
#include "cmd/filter_accounts.hpp"
#include "cmd/prompt.hpp"
#include "cmd/record_output.hpp"
#include "cmd/selection_message.hpp"
#include "cmd/vault_session.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/account_id.hpp"
#include "cyberark/account_update.hpp"
#include "cyberark/accounts.hpp"

namespace morvath::cmd {

void registerDeleteAccount(Command& root) {
  Command& cmd = root.addCommand(
      {.name = "deleteaccount",
       .shortHelp = "Permanently remove an account entry from Cyberark",
       .longHelp =
           "This command will remove an account from Cyberark permanently.\n\tIt uses filters to reduce the "
           "account list to a single specific account for deletion.\n\t\n\tIf the filter does not reduce the "
           "number of accounts to exactly 1 the command will fail and\n\tno accounts will be removed.",
       .action = runDeleteAccount});
  cmd.addBoolFlag("unsafedelete", "Unsafe delete, will delete all accounts in the filter ** VERY UNSAFE **");
}

namespace {

using cyberark::AuthToken;
using cyberark::PasswordVaultAccount;
using cyberark::PasswordVaultAccounts;

// Offers every selected record on its own, whatever AWS account it belongs to;
// the questions are asked even when noninteractive is set.
void deleteRecordByRecord(const AuthToken& token, const PasswordVaultAccounts& selected) {
  out("Unsafe delete requested\n");
  for (const auto& account : selected.records) {
    outf("Delete for acct ID : <%s> Name : <%s> ?\n", terminalSafe(account.id).c_str(),
         terminalSafe(account.name).c_str());
    if (!confirmed(" [ Yes/No ]?", "yes")) {
      logLine("Account NOT deleted");
      continue;
    }
    if (auto deleted = cyberark::deleteAccount(token, account.id); !deleted) {
      logError(deleted.error(), {"Unable to delete."});
      continue;
    }
    logLine("Account deleted.");
  }
  outf("Deleting %d entries\n", static_cast<int>(selected.records.size()));
}

// Deletes every record of the one AWS account the selection belongs to,
// including records the search did not select.
void deleteSingleAccountOrEnd(const AuthToken& token, const PasswordVaultAccounts& selected) {
  const std::string& number = selected.records.front().platformAccount.awsAccountId;
  const bool debug = settings::getBool("debug");
  for (const auto& account : selected.records) {
    if (debug) out(cyberark::formatAccount(account) + "\n" + terminalSafe(number) + "\n");
    if (number.empty() || account.platformAccount.awsAccountId != number) {
      logLine("Delete only supports single accounts.");
      logLine("Filter returned more than a single account or accounts missing account numbers");
      if (debug || number.empty())
        logLabelledRecords(selected);
      else
        logLine(selectionMessage(selected));
      logFatal("Cannot continue.");
    }
  }
  if (!cyberark::isAccountNumber(number)) {
    logLine(strprintf("Found %d safe entries matching search filters.",
                      static_cast<int>(selected.records.size())));
    logFatal("Unable to find an account numbers for these safe entries.");
  }
  out("Deleting account with ID : " + number + "\n");  // checked: twelve digits
  if (!settings::getBool("noninteractive") && !confirmed("Confirm by typing 'delete' ", "delete"))
    logFatal("No action taken.");
  const auto announce = [&](std::size_t count) {
    outf("Found %d safe entries for account %s to be deleted\n", static_cast<int>(count), number.c_str());
  };
  valueOrEnd(cyberark::deleteAccounts(token, number, announce), {"Account Delete Error."});
  outf("Successfully removed entries for account %s\n", number.c_str());
}

}  // namespace

void runDeleteAccount(const Invocation& inv) {
  VaultSession session;
  const cyberark::AuthToken token = session.token();
  const PasswordVaultAccounts selected =
      filterAccountsOrEnd(accountsOrEnd(token).accounts, {.search = settings::getString("search")});
  if (selected.records.empty()) {
    out("Account search criteria returned zero results\n");
    return;
  }
  if (inv.boolean("unsafedelete"))
    deleteRecordByRecord(token, selected);
  else
    deleteSingleAccountOrEnd(token, selected);
}

}  // namespace morvath::cmd

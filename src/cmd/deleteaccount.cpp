/*
 * Deletes CyberArk records chosen with the search setting. runDeleteAccount authenticates, fetches
 * and filters the listing, and returns when nothing matches; the unsafedelete flag then picks the
 * route. Without it, the selected records must share one AWS account number, and a single
 * confirmation, skipped when noninteractive is set, leads to a deletion by that number. With it,
 * each record is asked about and deleted by its own id.
 */
#include "cmd/cmdutility.hpp"
#include "cmd/commands.hpp"
#include "cmd/filteraccounts.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "cyberark/accounts.hpp"
#include "cyberark/cyberark-accounts-update.hpp"

namespace morvath::cmd {

void registerDeleteAccount(Command& root) {
  Command& cmd = root.addCommand(
      {.name = "deleteaccount",
       .shortHelp = "Permanently remove an account entry from Cyberark",
       .longHelp =
           "This command will remove an account from Cyberark Permanenatly.\n\tIt uses filters to reduce the "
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
  for (const auto& account : selected.PV) {
    outf("Delete for acct ID : <%s> Name : <%s> ?\n", account.ID.c_str(), account.Name.c_str());
    // A true result means the expected answer was not given, so true skips the record and only
    // false goes on to the deletion.
    if (confirmAction(" [ Yes/No ]?", "yes")) {
      logLine("Account NOT deleted");
      continue;
    }
    // A non-empty text reports a failure; it is logged and the loop goes on, so one failed record
    // does not stop the questions for the rest.
    if (const std::string error = cyberark::DeleteAccount(token, account.ID); !error.empty()) {
      logLine("Unable to delete.");
      logLine(error);
      continue;
    }
    logLine("Account deleted.");
  }
  outf("Deleting %d entries\n", static_cast<int>(selected.PV.size()));
}

void logSelection(const PasswordVaultAccounts& selected) {
  for (const auto& a : selected.PV) {
    logLine(strprintf("Safe ID : [ %s ]", a.ID.c_str()));
    logLine(strprintf("Name: [ %s ]", a.Name.c_str()));
    logLine(strprintf("Safe : [ %s ]", a.Safename.c_str()));
    logLine(strprintf("Account Name : [ %s ]", a.Platformaccount.Accountname.c_str()));
    logLine(strprintf("Account Number : [ %s ]", a.Platformaccount.AWSAccountId.c_str()));
    logLine("---");
  }
}

// Deletes every record of the one AWS account the selection belongs to,
// including records the search did not select.
void deleteSingleAccount(const AuthToken& token, const PasswordVaultAccounts& selected) {
  // Needs a non-empty selection, which runDeleteAccount ensures by returning early. The reference
  // points into selected and stays valid for the whole call.
  const std::string& number = selected.PV.front().Platformaccount.AWSAccountId;
  const bool debug = settings::getBool("debug");
  for (const auto& account : selected.PV) {
    if (debug) out(cyberark::formatAccount(account) + "\n" + number + "\n");
    // The first record sets the number for all: with 111, 111, 222 the third record ends the run,
    // and an empty first number ends it at once. The loop finishes before DeleteAccounts is
    // called, so a mixed selection deletes nothing.
    if (number.empty() || account.Platformaccount.AWSAccountId != number) {
      logLine("Delete only supports single accounts.");
      logLine("Filter returned more than a single account or accounts missing account numbers");
      if (debug || number.empty()) logSelection(selected);
      logFatal("Cannot continue.");
    }
  }
  // The records agree on a number by now, but it must also pass accountNum before it serves as the
  // key of the deletion.
  if (!accountNum(number)) {
    logLine(
        strprintf("Found %d safe entries matching search filters.", static_cast<int>(selected.PV.size())));
    logFatal("Unable to find an account numbers for these safe entries.");
  }
  out("Deleting account with ID : " + number + "\n");
  // With noninteractive set the question is not asked; otherwise a true result means 'delete' was
  // not entered, and the run ends with the records untouched.
  if (!settings::getBool("noninteractive") && confirmAction("Confirm by typing 'delete' ", "delete"))
    logFatal("No action taken.");
  if (const std::string error = cyberark::DeleteAccounts(token, number); !error.empty()) {
    logLine("Account Delete Error.");
    logFatal(error);
  }
  outf("Successfully removed entries for account %s\n", number.c_str());
}

}  // namespace

void runDeleteAccount(const Invocation& inv) {
  const AuthToken token = cyberark::Auth(settings::getString("username"), settings::getString("password"));
  const PasswordVaultAccounts selected = FilterAccts(cyberark::GetAccounts(token).accounts, "", "", "", "",
                                                     "", "", settings::getString("search"));
  // An empty selection is an ordinary result, not an error, and returning here also keeps front()
  // in deleteSingleAccount from being called on an empty list.
  if (selected.PV.empty()) {
    out("Account search criteria returned zero results\n");
    return;
  }
  if (inv.boolean("unsafedelete"))
    deleteRecordByRecord(token, selected);
  else
    deleteSingleAccount(token, selected);
}

}  // namespace morvath::cmd

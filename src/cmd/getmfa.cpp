/*
 * Finds the records that match the search setting and passes the MFA secret among them to
 * GenerateOTP. The listing is filtered by the search text alone, and one or two records must be
 * left. The search is read from the settings, as the action does not use its invocation.
 */
#include "cmd/commands.hpp"
#include "cmd/filteraccounts.hpp"
#include "cmd/mfatoken.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "cyberark/accounts.hpp"
#include "cyberark/passwords.hpp"

namespace morvath::cmd {
namespace {

// The labels keep their spacing: no blank after the first and third colons.
void printAccountLines(const cyberark::PasswordVaultAccount& account) {
  outf("MFA Secret for Root Account :%s\n", account.Username.c_str());
  outf("AWS Account Number : %s\n", account.Platformaccount.AWSAccountId.c_str());
  outf("AWS Account Name :%s\n", account.Platformaccount.Accountname.c_str());
}

}  // namespace

void registerGetMfa(Command& root) {
  root.addCommand({.name = "getmfa",
                   .shortHelp = "A brief description of your command",
                   .longHelp = kPlaceholderLongHelp,
                   .action = runGetMfa});
}

void runGetMfa(const Invocation&) {
  const auto token = cyberark::Auth(settings::getString("username"), settings::getString("password"));
  const std::string search = settings::getString("search");

  // Declared outside the block because the loops below also run when the search is empty; the
  // listing is then never requested and they have nothing to visit.
  cyberark::PasswordVaultAccounts matches;
  if (!search.empty()) {
    const auto listing = cyberark::GetAccounts(token);
    matches = FilterAccts(listing.accounts, "", "", "", "", "", "", search);
    // One account: its password record and its MFA record, or either alone.
    if (matches.PV.empty() || matches.PV.size() > 2) {
      logLine(strprintf("Filter returned %zu accounts", matches.PV.size()));
      for (const auto& account : matches.PV) logDebug(cyberark::formatAccount(account));
      logFatal("Filter criteria did not return a unique account or pair");
    }
  }

  for (const auto& account : matches.PV) {
    // A pair passes the size check with both of its records, so the one on the other platform is
    // passed over here, before any secret is requested for it.
    if (account.Platformid != cyberark::kMfaPlatform) continue;
    // The MFA secret is stored as the password of its own record, hence the same call that fetches
    // an ordinary password.
    const std::string secret = cyberark::GetPassword(token, account.ID);
    printAccountLines(account);
    GenerateOTP(secret);
  }

  out("Search found the following entries in error.\n");
  for (const auto& account : matches.PV) printAccountLines(account);
  out("No MFA token found.  Platform Type MFA is required.\n");
}

}  // namespace morvath::cmd

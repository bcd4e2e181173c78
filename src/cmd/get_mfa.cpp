#include "cmd/commands.hpp"
#include "cmd/filter_accounts.hpp"
#include "cmd/mfa_account.hpp"
#include "cmd/mfa_token.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "cyberark/accounts.hpp"
#include "cyberark/passwords.hpp"

namespace morvath::cmd {
void registerGetMfa(Command& root) {
  root.addCommand({.name = "getmfa",
                   .shortHelp = "A brief description of your command",
                   .longHelp = kPlaceholderLongHelp,
                   .action = runGetMfa});
}

void runGetMfa(const Invocation&) {
  const auto token = cyberark::Auth(settings::getString("username"), settings::getString("password"));
  const std::string search = settings::getString("search");

  cyberark::PasswordVaultAccounts matches;
  if (!search.empty()) {
    const auto listing = cyberark::getAccounts(token);
    matches = filterAccounts(listing.accounts, {.search = search});
    requireAccountOrPair(matches);
  }

  for (const auto& account : matches.records) {
    if (account.platformId != cyberark::kMfaPlatform) continue;
    const std::string secret = cyberark::getPassword(token, account.id);
    printMfaAccountLines(account);
    showOtpCodes(secret);
  }

  out("Search found the following entries in error.\n");
  for (const auto& account : matches.records) printMfaAccountLines(account);
  out("No MFA token found.  Platform Type MFA is required.\n");
}

}  // namespace morvath::cmd

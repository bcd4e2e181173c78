/*
 * Shows one-time codes for an MFA record found with the search setting. An empty search is refused
 * before a session is opened. Otherwise the listing is filtered, requireAccountOrPair is applied
 * to the matches, and a record on the MFA platform has its stored secret read and handed to
 * showOtpCodes.
 */
#include "cmd/commands.hpp"
#include "cmd/vault_session.hpp"
#include "cmd/filter_accounts.hpp"
#include "cmd/mfa_account.hpp"
#include "cmd/mfa_token.hpp"
#include "core/console.hpp"
#include "core/exit.hpp"
#include "core/log.hpp"
#include "core/secret.hpp"
#include "core/settings.hpp"
#include "cyberark/accounts.hpp"
#include "cyberark/passwords.hpp"

namespace morvath::cmd {
void registerGetMfa(Command& root) {
  Command& cmd = root.addCommand({.name = "getmfa",
                   .shortHelp = "A brief description of your command",
                   .longHelp = kPlaceholderLongHelp,
                   .action = runGetMfa});
  addAccessReasonFlags(cmd);
}

namespace {

constexpr const char* kInError = "Search found the following entries in error.\n";
constexpr const char* kNoToken = "No MFA token found.  Platform Type MFA is required.\n";

}  // namespace

void runGetMfa(const Invocation&) {
  const std::string search = settings::getString("search");
  if (search.empty()) {
    // Nothing was looked up, so nothing was found: a refusal, not a result.
    out(std::string(kInError) + kNoToken);
    throw ExitRequest{1};
  }
  VaultSession session;
  const cyberark::AuthToken token = session.token();
  const auto listing = cyberark::getAccounts(token);
  const auto matches = filterAccounts(listing.accounts, {.search = search});
  requireAccountOrPair(matches);

  for (const auto& account : matches.records) {
    // Records on other platforms are passed over before getPassword, so their passwords are not
    // fetched.
    if (account.platformId != cyberark::kMfaPlatform) continue;
    const Secret secret(cyberark::getPassword(token, account.id));
    printMfaAccountLines(account);
    showOtpCodes(secret.view());
  }

  out(kInError);
  // With no MFA record among the matches the loop above does nothing, and all the matches are
  // listed here between the two messages.
  for (const auto& account : matches.records) printMfaAccountLines(account);
  out(kNoToken);
}

}  // namespace morvath::cmd

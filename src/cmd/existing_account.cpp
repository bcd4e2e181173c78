#include "cmd/existing_account.hpp"

#include <string>

#include "cmd/account_listing.hpp"
#include "cmd/end_run.hpp"
#include "cmd/vault_session.hpp"
#include "core/log.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/accounts.hpp"

namespace morvath::cmd {

void refuseKnownAccountNumberOrEnd(const cyberark::AuthToken& token, std::string_view number) {
  if (number.empty()) return;
  const auto listing = accountsOrEnd(token);
  std::string ids;
  for (const auto& record : listing.accounts.records) {
    if (record.platformAccount.awsAccountId != number) continue;
    if (!ids.empty()) ids += ", ";
    ids += terminalSafe(record.id);
  }
  if (ids.empty()) return;
  const std::string shown = terminalSafe(number);
  logFatal(
      strprintf("AWS account %s already has records in the vault (%s); nothing created. "
                "See morvath audit -s %s",
                shown.c_str(), ids.c_str(), shown.c_str()));
}

}  // namespace morvath::cmd

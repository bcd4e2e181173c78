#include "cmd/new_account_pair.hpp"

#include <string>

#include "cmd/end_run.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/account_create.hpp"
#include "cyberark/account_id.hpp"

namespace morvath::cmd {

void requireNewAccountPairInputOrEnd(std::string_view safe, std::string_view accountNumber,
                                     std::string_view accountName) {
  if (safe.size() >= 2 && safe.ends_with(cyberark::kMfaSafeSuffix)) {
    out("Safe prefix " + terminalSafe(safe) + " has the '-S' suffix");
    out("Safe prefix should be the MFA/root not the password safe. Please select a different safe.\n");
    logFatal("Quitting.");
  }
  if (!cyberark::isAccountNumber(accountNumber))
    logFatal("AWS Account ID must be a 12 digit number - found " + terminalSafe(accountNumber));
  if (!cyberark::isAwsAccountName(accountName))
    logFatal("AWS Account Name must only contain Letters/Numbers and '_' or '-' ");
}

}  // namespace morvath::cmd

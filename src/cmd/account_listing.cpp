#include "cmd/account_listing.hpp"

#include "cmd/end_run.hpp"
#include "core/console.hpp"
#include "core/log.hpp"

namespace morvath::cmd {

void reportLeftOut(std::span<const std::string> records) {
  if (records.empty() || quietOutput()) return;
  for (const auto& record : records) {
    logLine("Error building paired accounts. Account referenced more than 2 times.");
    logLine(record);
    logLine("Continuing.  Future intervention required");
  }
  outf("Future interventions required < %d >", static_cast<int>(records.size()));
}

cyberark::AccountListing accountsOrEnd(const cyberark::AuthToken& token) {
  cyberark::AccountListing listing = valueOrEnd(cyberark::getAccounts(token));
  reportLeftOut(listing.leftOut);
  return listing;
}

}  // namespace morvath::cmd

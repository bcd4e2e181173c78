#include "cmd/filter_accounts.hpp"

#include "cmd/end_run.hpp"
#include "core/log.hpp"

namespace morvath::cmd {

void checkFilterOrEnd(const AccountFilter& filter) {
  if (filter.mixesModes())
    logFatal("Fuzzy Search specificed with an attribute search.  Can only perform a single search type.");
}

cyberark::PasswordVaultAccounts filterAccountsOrEnd(const cyberark::PasswordVaultAccounts& accounts,
                                                    const AccountFilter& filter) {
  checkFilterOrEnd(filter);
  return accounts::selectAccounts(accounts, filter);
}

cyberark::PasswordVaultAccounts filterAccountsOrEnd(cyberark::PasswordVaultAccounts&& accounts,
                                                    const AccountFilter& filter) {
  checkFilterOrEnd(filter);
  return accounts::selectAccounts(std::move(accounts), filter);
}

}  // namespace morvath::cmd

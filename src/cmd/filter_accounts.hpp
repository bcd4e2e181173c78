#pragma once

#include "accounts/account_filter.hpp"
#include "cyberark/accounts.hpp"

// The account filters as the commands use them: a filter that mixes the
// search with attributes ends the run.
namespace morvath::cmd {

using accounts::AccountFilter;
using accounts::keepGroupsMatching;
using accounts::searchMatches;

// Ends the process when the filter combines `search` with an attribute but `safe`.
void checkFilterOrEnd(const AccountFilter& filter);

// The records `filter` selects (accounts::selectAccounts), after
// checkFilterOrEnd.
cyberark::PasswordVaultAccounts filterAccountsOrEnd(const cyberark::PasswordVaultAccounts& accounts,
                                                    const AccountFilter& filter);
cyberark::PasswordVaultAccounts filterAccountsOrEnd(cyberark::PasswordVaultAccounts&& accounts,
                                                    const AccountFilter& filter);

}  // namespace morvath::cmd

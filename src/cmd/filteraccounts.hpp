#pragma once

#include <string_view>

#include "cyberark/accounts.hpp"

namespace morvath::cmd {

// Selects records either by exact attribute values (every non-empty argument
// must equal its field) or, when `search` is non-empty, by the search text
// occurring in any of the record's seven texts; a non-empty `safe` must match
// in both modes. Returns copies in list order with an empty count. Combining
// `search` with any attribute but `safe` ends the process.
cyberark::PasswordVaultAccounts FilterAccts(const cyberark::PasswordVaultAccounts& accounts,
                                            std::string_view id, std::string_view accountname,
                                            std::string_view name, std::string_view accountnum,
                                            std::string_view safe, std::string_view platformid,
                                            std::string_view search);

// The same selection on a list the caller no longer needs: the records are
// kept in place instead of copied, which matters for large listings.
cyberark::PasswordVaultAccounts FilterAccts(cyberark::PasswordVaultAccounts&& accounts, std::string_view id,
                                            std::string_view accountname, std::string_view name,
                                            std::string_view accountnum, std::string_view safe,
                                            std::string_view platformid, std::string_view search);

// Removes from `map` every group in which some record lacks `search` in all of
// its seven texts, and returns the map. An empty search keeps every group.
cyberark::AccountMap& FilterAcctsPairs(cyberark::AccountMap& map, std::string_view search);

}  // namespace morvath::cmd

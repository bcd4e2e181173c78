#pragma once

#include <string>
#include <vector>

#include "cyberark/accounts.hpp"

namespace morvath::cmd {

// What a command that needs one account logs when the search selected
// several: a line asking to narrow the search, then one aligned line per
// record with its id, safe, AWS account number and name.
std::string selectionMessage(const std::vector<const cyberark::PasswordVaultAccount*>& records);
std::string selectionMessage(const cyberark::PasswordVaultAccounts& accounts);

}  // namespace morvath::cmd

#pragma once

#include <string>
#include <string_view>

#include "cyberark/accounts.hpp"

namespace morvath::cmd {

// Stores `password` on each password record of the list. The first failure
// prints the two "**" lines and ends the process with its error.
void storeRootPassword(const cyberark::AuthToken& token, const cyberark::PasswordVaultAccounts& accounts,
                       std::string_view password);

}  // namespace morvath::cmd

#pragma once

#include <string>
#include <string_view>

#include "cyberark/accounts.hpp"

namespace morvath::cmd {

// Stores `password` on each password record of the list. At the first failure
// it prints the two "**" lines and returns that error; empty when all worked.
std::string storeRootPassword(const cyberark::AuthToken& token,
                              const cyberark::PasswordVaultAccounts& accounts, std::string_view password);

}  // namespace morvath::cmd

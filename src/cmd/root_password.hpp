#pragma once

#include <string>
#include <string_view>

#include "core/secret.hpp"
#include "cyberark/accounts.hpp"

namespace morvath::cmd {

// Stores `password` on each password record of the list. The first failure
// prints the two "**" lines and ends the process with its error.
void storeRootPasswordOrEnd(const cyberark::AuthToken& token, const cyberark::PasswordVaultAccounts& accounts,
                            const Secret& password);

}  // namespace morvath::cmd

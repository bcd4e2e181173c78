#pragma once

#include <string_view>

#include "cyberark/accounts.hpp"
#include "cyberark/requests.hpp"
#include "seal/seal_results.hpp"

namespace morvath::sealing {

// Marks every record of the account's pair sealed on `date`, one PATCH per
// record that does not hold the date yet; each is taken as done only when
// the record the vault answers holds it. The run's copy of the records
// (`records`) gains what the vault answered. A refusal is said with the
// vault's words: the seal at AWS stands all the same.
seal::VaultMarkResult markPairSealed(const cyberark::AuthToken& token,
                                     cyberark::PasswordVaultAccounts& records, std::string_view accountNumber,
                                     std::string_view date);

}  // namespace morvath::sealing

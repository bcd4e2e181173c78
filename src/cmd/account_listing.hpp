#pragma once

#include <span>
#include <string>

#include "cyberark/accounts.hpp"

namespace morvath::cmd {

// Unless the quiet setting is true, logs each record left out of an over-full
// group and prints their number.
void reportLeftOut(std::span<const std::string> records);

// Every account (cyberark::getAccounts) with its left-out records reported,
// or the end of the run with the listing's error.
cyberark::AccountListing accountsOrEnd(const cyberark::AuthToken& token);

}  // namespace morvath::cmd

#pragma once

#include <string_view>

#include "cyberark/requests.hpp"

namespace morvath::cmd {

// Ends the process when the account listing already holds records of AWS
// account `number`: a second record pair would split that account's secrets.
// The message names the records' ids and points at audit.
void refuseKnownAccountNumberOrEnd(const cyberark::AuthToken& token, std::string_view number);

}  // namespace morvath::cmd

#pragma once

#include <memory>

#include "cyberark/logon/logon_method.hpp"
#include "cyberark/logon/logon_unit.hpp"

namespace morvath::cyberark {

// An interactive CyberArk Identity user: Identity's challenges answered one
// after another (a password, codes, security questions, an approval
// elsewhere, or a browser logon), for a token the vault takes as a Bearer token.
std::unique_ptr<LogonUnit> identityLogon(const LogonMethod& method);

}  // namespace morvath::cyberark

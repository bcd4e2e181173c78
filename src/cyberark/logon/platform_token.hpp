#pragma once

#include <memory>

#include "cyberark/logon/logon_method.hpp"
#include "cyberark/logon/logon_unit.hpp"

namespace morvath::cyberark {

// A CyberArk Identity service user: its client secret exchanged for a
// platform token (OAuth2 client credentials), which the vault takes as a
// Bearer token. Asks nothing but the secret, when the settings hold none.
std::unique_ptr<LogonUnit> platformTokenLogon(const LogonMethod& method);

}  // namespace morvath::cyberark

#pragma once

#include <memory>

#include "cyberark/logon/logon_method.hpp"
#include "cyberark/logon/logon_unit.hpp"

// The vault's own logons: the user's password posted to the vault, which
// answers with its token.
namespace morvath::cyberark {

// LDAP and CyberArk: the password may be changed at the logon.
std::unique_ptr<LogonUnit> passwordLogon(const LogonMethod& method);
// RADIUS: the vault may ask for a passcode after the password, at most three times.
std::unique_ptr<LogonUnit> radiusLogon(const LogonMethod& method);

}  // namespace morvath::cyberark

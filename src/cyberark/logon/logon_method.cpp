#include "cyberark/logon/logon_method.hpp"

#include <strings.h>

#include <array>
#include <string>

#include "cyberark/logon/identity_logon.hpp"
#include "cyberark/logon/platform_token.hpp"
#include "cyberark/logon/vault_logon.hpp"

namespace morvath::cyberark {
namespace {

constexpr std::array<LogonMethod, 5> kMethods = {{
    {AuthType::Ldap, "ldap", "/PasswordVault/API/Auth/LDAP/Logon", "Vault password: ", passwordLogon},
    {AuthType::CyberArk, "cyberark", "/PasswordVault/API/Auth/CyberArk/Logon",
     "Vault password: ", passwordLogon},
    {AuthType::Radius, "radius", "/PasswordVault/API/Auth/RADIUS/Logon", "Vault password: ", radiusLogon},
    {AuthType::Identity, "identity", "", "", identityLogon},
    {AuthType::OAuth2, "oauth2", "", "Client secret: ", platformTokenLogon},
}};

}  // namespace

const LogonMethod& logonMethodFor(AuthType type) {
  for (const LogonMethod& method : kMethods)
    if (method.type == type) return method;
  return kMethods[0];
}

std::unique_ptr<LogonUnit> makeLogonUnit(AuthType type) {
  const LogonMethod& method = logonMethodFor(type);
  return method.unit(method);
}

std::optional<AuthType> parseAuthType(std::string_view text) {
  const std::string wanted(text);
  for (const LogonMethod& method : kMethods)
    if (strcasecmp(wanted.c_str(), std::string(method.name).c_str()) == 0) return method.type;
  return std::nullopt;
}

}  // namespace morvath::cyberark

#pragma once

#include <memory>
#include <optional>
#include <string_view>

// The logon methods side by side: the one place where a method is told apart
// by what it is called, where it logs on and what it asks for, and which
// logon unit logs on that way.
namespace morvath::cyberark {

// The vault's own logons (LDAP, CyberArk, RADIUS), an interactive CyberArk
// Identity user, and an Identity service user with a client secret.
enum class AuthType { Ldap, CyberArk, Radius, Identity, OAuth2 };

class LogonUnit;

struct LogonMethod {
  AuthType type;
  std::string_view name;            // the authtype setting's value; part of a kept session's name
  std::string_view vaultPath;       // the vault's own logons: where the logon is posted
  std::string_view passwordPrompt;  // empty where the method asks for the password itself
  std::unique_ptr<LogonUnit> (*unit)(const LogonMethod& method);  // makes the unit that logs on so
};

const LogonMethod& logonMethodFor(AuthType type);

// The unit that logs on with `type`.
std::unique_ptr<LogonUnit> makeLogonUnit(AuthType type);

// "ldap", "cyberark", "radius", "identity" or "oauth2" in any case; nullopt
// for anything else.
std::optional<AuthType> parseAuthType(std::string_view text);

}  // namespace morvath::cyberark

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "cyberark/logon/logon_unit.hpp"

namespace morvath::cyberark {

// An https:// address without a trailing "/"; nullopt for anything else.
std::optional<std::string> httpsAddress(std::string_view address);

// The Identity tenant to log on at: the identityurl setting, or for a
// Privilege Cloud vault address the tenant's address found through the
// discovery service.
Result<std::string> identityAddress(const LogonLink& link, const VaultSettings& settings);

}  // namespace morvath::cyberark

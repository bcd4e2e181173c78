#pragma once

#include <string>
#include <string_view>

#include "cmd/cli/command.hpp"

namespace morvath::cmd {

// The manual page morvath.1 in the man macro package: every command of the
// tree with its help and flags, the global flags, and the settings and exit
// statuses as the README's tables state them.
std::string manualPage(const Command& root, std::string_view readme, std::string_view version);

}  // namespace morvath::cmd

#pragma once

#include <string>

#include "cmd/cli/command.hpp"

// Generated help and usage texts.
namespace morvath::cmd {

// Usage: the command lines, subcommands, flags and inherited flags.
std::string usageText(const Command& command);
// The long help (or the short one), a blank line, then the usage.
std::string helpText(const Command& command);
// "morvath version No Version Specified\n"
std::string versionText(const Command& command);

}  // namespace morvath::cmd

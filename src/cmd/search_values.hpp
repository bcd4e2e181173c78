#pragma once

#include <string>
#include <vector>

#include "cyberark/accounts.hpp"

namespace morvath::cmd {

// What an operator searches for, as completion offers it: the AWS account
// numbers and AWS account names of the records, each once, in sorted order.
std::vector<std::string> searchValues(const cyberark::PasswordVaultAccounts& accounts);

// The --config and --cache-dir values among the words of a command line being
// completed (bash hands "--flag=value" over as "--flag", "=", "value").
struct CompletionLineFlags {
  std::string config;
  std::string cacheDir;
};
CompletionLineFlags completionLineFlags(const std::vector<std::string>& words);

}  // namespace morvath::cmd

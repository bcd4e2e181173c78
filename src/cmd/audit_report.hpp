#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cyberark/accounts.hpp"

namespace morvath::cmd {

// The finding lines of one AWS account's audit, as the report prints them
// (leading blanks included, no line break): why the group is not a standard
// record pair, or what is wrong with the pair. Empty for a clean pair.
std::vector<std::string> auditFindings(std::string_view accountNumber, const cyberark::AccountGroup& records);

// The audit report of one AWS account: its heading, then the findings ("  No
// issues found." when there are none).
std::string auditReport(std::string_view accountNumber, const std::vector<std::string>& findings);
std::string auditReport(std::string_view accountNumber, const cyberark::AccountGroup& records);

}  // namespace morvath::cmd

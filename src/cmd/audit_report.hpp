#pragma once

#include <string>
#include <string_view>

#include "cyberark/accounts.hpp"

namespace morvath::cmd {

// The audit report of one AWS account: its heading, then either why the group
// is not a standard record pair or the findings on the pair ("  No issues
// found." when there are none).
std::string auditReport(std::string_view accountNumber, const cyberark::AccountGroup& records);

// Prints auditReport.
void auditAwsAccount(std::string_view accountNumber, const cyberark::AccountGroup& records);

}  // namespace morvath::cmd

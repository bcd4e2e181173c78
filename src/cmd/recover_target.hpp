#pragma once

#include <string_view>
#include <vector>

#include "accounts/recover_target.hpp"
#include "aws/answers.hpp"
#include "cyberark/accounts.hpp"

namespace morvath::cmd {

using accounts::RecoverTarget;

// accounts::chooseRecoverTarget, told: a vault root user name that is not
// the Organization's address is logged; any other verdict than Chosen ends
// the run, naming the candidates or the reason.
RecoverTarget recoverTargetOrEnd(std::string_view search,
                                 const std::vector<aws::OrganizationAccount>& organization,
                                 std::string_view managementAccount, const cyberark::AccountListing& listing);

}  // namespace morvath::cmd

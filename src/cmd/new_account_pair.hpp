#pragma once

#include <string_view>

// What a new record pair is made of, checked before anything is sent.
namespace morvath::cmd {

// Ends the process when the safe is an MFA safe (it names the pair's password
// safe), the AWS account number is not twelve digits or the account name has
// characters other than letters, digits, '-' and '_'.
void requireNewAccountPairInputOrEnd(std::string_view safe, std::string_view accountNumber,
                                     std::string_view accountName);

}  // namespace morvath::cmd

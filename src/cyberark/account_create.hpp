#pragma once

#include <string>
#include <string_view>

#include "cyberark/account_id.hpp"
#include "cyberark/accounts.hpp"

// Creating the record pair of an AWS account: a password record and an MFA
// record, each created without a secret.
namespace morvath::cyberark {

// Body of an account-creation request: the members a record shares with it.
struct VaultAccount : AccountMembers {};

template <>
struct RecordTable<VaultAccount> {
  static constexpr auto members = kAccountMembers;
};

struct CreatedAccount {
  PasswordVaultAccount account;
  std::string error;  // empty on success
};

struct CreatedAccounts {
  PasswordVaultAccounts accounts;  // the password record, then the MFA record
  std::string error;               // empty on success
};

// Only Unicode letters, decimal digits, '-' and '_' (UTF-8); empty passes.
bool isAwsAccountName(std::string_view text);

// Checks the `safe` setting, the account number and the account name (ending
// the process on a bad one), then creates the pair in the safe and its MFA safe.
CreatedAccounts createAccountPair(const AuthToken& token, std::string_view userName,
                                  std::string_view accountNumber, std::string_view accountName);

// The password record in `safe`, then the MFA record in `safe` + "-S".
CreatedAccounts createAccounts(const AuthToken& token, std::string_view userName, std::string_view safe,
                               std::string_view accountNumber, std::string_view accountName,
                               std::string_view address);

// One record; on success it is added to the cached account list.
CreatedAccount createAccount(const AuthToken& token, std::string_view userName, std::string_view safeName,
                             std::string_view accountNumber, std::string_view accountName,
                             std::string_view platformId, std::string_view address);

}  // namespace morvath::cyberark

#pragma once

#include <string>
#include <string_view>

#include "cyberark/accounts.hpp"

// Creating the record pair of an AWS account: a password record and an MFA
// record, each created without a secret.
namespace morvath::cyberark {

// Body of an account-creation request.
struct VaultAccount {
  std::string Name;                           // name
  std::string Address;                        // address
  std::string Username;                       // userName
  std::string Platformid;                     // platformId
  std::string Safename;                       // safeName
  std::string Secrettype;                     // secretType
  PlatformAccountProperties Platformaccount;  // platformAccountProperties
  SecretManagement Secretmanagement;          // secretManagement
};

std::string toJson(const VaultAccount& account);

struct CreatedAccount {
  PasswordVaultAccount account;
  std::string error;  // empty on success
};

struct CreatedAccounts {
  PasswordVaultAccounts accounts;  // the password record, then the MFA record
  std::string error;               // empty on success
};

// Exactly twelve ASCII digits.
bool accountNum(std::string_view text);
// Only Unicode letters, decimal digits, '-' and '_' (UTF-8); empty passes.
bool awsAccountName(std::string_view text);

// Checks the `safe` setting, the account number and the account name (ending
// the process on a bad one), then creates the pair in the safe and its MFA safe.
CreatedAccounts CreateAccountPair(const AuthToken& token, std::string_view userName,
                                  std::string_view accountNumber, std::string_view accountName);

// The password record in `safe`, then the MFA record in `safe` + "-S".
CreatedAccounts CreateAccounts(const AuthToken& token, std::string_view userName, std::string_view safe,
                               std::string_view accountNumber, std::string_view accountName,
                               std::string_view address);

// One record; on success it is added to the cached account list.
CreatedAccount CreateAccount(const AuthToken& token, std::string_view userName, std::string_view safeName,
                             std::string_view accountNumber, std::string_view accountName,
                             std::string_view platformId, std::string_view address);

}  // namespace morvath::cyberark

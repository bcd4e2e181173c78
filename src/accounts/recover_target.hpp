#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "aws/answers.hpp"
#include "cyberark/accounts.hpp"

// The one AWS account a recovery is for: the Organization's view of it and
// its records in the vault, both checked before anything is changed.
namespace morvath::accounts {

struct RecoverTarget {
  aws::OrganizationAccount account;  // an ACTIVE member account, not the management account
  // Its password and MFA record, its password record alone, or none.
  cyberark::PasswordVaultAccounts pair;
  std::string rootEmail;  // where AWS sends the reset link: the Organization's address
  // The pair's root user name when it differs from the Organization's
  // address (without regard to ASCII case); empty otherwise.
  std::string otherVaultRootUser;
};

struct RecoverChoice {
  enum class Verdict {
    Chosen,
    NoMatch,            // the search matches no account, in the Organization or in the vault
    Several,            // it matches more than one: `candidates` names them
    NotInOrganization,  // the one match is only in the vault
    Management,         // it is the management account
    NotActive,          // its state (target.account.state) is not ACTIVE
    UntidyRecords,      // its `records` vault records are no pair nor a password record alone
    NoAddress,          // neither AWS nor the vault names its root user's address
  };
  Verdict verdict = Verdict::NoMatch;
  std::map<std::string, std::string> candidates;  // every match, by number: its name
  std::string number;                             // the one match (not for NoMatch and Several)
  std::size_t records = 0;                        // the vault's records of it
  RecoverTarget target;                           // Chosen; from NotActive on, its Organization account
};

// The account whose number or name (in the Organization) contains `search`,
// or whose vault records match it, when that is exactly one account; its
// vault group must be empty, one password record and one MFA record, or the
// password record alone.
RecoverChoice chooseRecoverTarget(std::string_view search,
                                  const std::vector<aws::OrganizationAccount>& organization,
                                  std::string_view managementAccount, const cyberark::AccountMap& vault);

}  // namespace morvath::accounts

#pragma once

#include <string_view>

#include "aws/answers.hpp"
#include "cyberark/accounts.hpp"

namespace morvath::accounts {

// What selects records: either exact attribute values (every non-empty one
// must equal its field) or, when `search` is non-empty, the search text
// occurring in any of the record's seven texts; a non-empty `safe` must match
// in both modes.
struct AccountFilter {
  std::string_view id{};
  std::string_view accountName{};    // AWS account name
  std::string_view name{};           // the record's name
  std::string_view accountNumber{};  // AWS account number
  std::string_view safe{};
  std::string_view platformId{};
  std::string_view search{};

  // Whether `search` is combined with an attribute but `safe`: the two
  // modes exclude each other.
  bool mixesModes() const {
    return !search.empty() && !(id.empty() && accountName.empty() && name.empty() && accountNumber.empty() &&
                                platformId.empty());
  }

  // Works on any record whose texts compare with std::string_view.
  template <class Account>
  bool selects(const Account& a) const;
};

// The records `filter` selects, copied in list order with an empty count.
cyberark::PasswordVaultAccounts selectAccounts(const cyberark::PasswordVaultAccounts& accounts,
                                               const AccountFilter& filter);

// The same selection on a list the caller no longer needs: the records are
// kept in place instead of copied, which matters for large listings.
cyberark::PasswordVaultAccounts selectAccounts(cyberark::PasswordVaultAccounts&& accounts,
                                               const AccountFilter& filter);

// True when `search` occurs in one of the record's seven texts.
template <class Account>
bool searchMatches(const Account& a, std::string_view search) {
  const auto has = [&](std::string_view text) { return text.find(search) != std::string_view::npos; };
  return has(a.id) || has(a.platformAccount.accountName) || has(a.name) ||
         has(a.platformAccount.awsAccountId) || has(a.userName) || has(a.safeName) || has(a.platformId);
}

template <class Account>
bool AccountFilter::selects(const Account& a) const {
  // An unused (empty) filter accepts every value.
  const auto accepts = [](std::string_view filter, std::string_view value) {
    return filter.empty() || filter == value;
  };
  if (!accepts(safe, a.safeName)) return false;
  if (!search.empty()) return searchMatches(a, search);
  return accepts(id, a.id) && accepts(accountName, a.platformAccount.accountName) && accepts(name, a.name) &&
         accepts(accountNumber, a.platformAccount.awsAccountId) && accepts(platformId, a.platformId);
}

// Removes from `map` every group in which some record lacks `search` in all of
// its seven texts, and returns the map. An empty search keeps every group.
cyberark::AccountMap& keepGroupsMatching(cyberark::AccountMap& map, std::string_view search);

// An Organization's account the search takes: its number or its name in AWS
// contains `search`; an empty search takes every account.
bool awsAccountMatches(const aws::OrganizationAccount& account, std::string_view search);

}  // namespace morvath::accounts

/*
 * Applies an AccountFilter to a vault listing, either copying the selected records or keeping them
 * in the caller's vector, and thins out grouped accounts by search text. Both list forms check the
 * filter combination before they touch a record.
 */
#include "cmd/filter_accounts.hpp"

#include "cmd/end_run.hpp"
#include "core/log.hpp"

namespace morvath::cmd {

void AccountFilter::checkCombinationOrEnd() const {
  if (!search.empty() &&
      !(id.empty() && accountName.empty() && name.empty() && accountNumber.empty() && platformId.empty())) {
    logFatal("Fuzzy Search specificed with an attribute search.  Can only perform a single search type.");
  }
}

cyberark::PasswordVaultAccounts filterAccountsOrEnd(const cyberark::PasswordVaultAccounts& accounts,
                                                    const AccountFilter& filter) {
  filter.checkCombinationOrEnd();
  cyberark::PasswordVaultAccounts selected;
  for (const auto& a : accounts.records) {
    if (filter.selects(a)) selected.records.push_back(a);
  }
  return selected;
}

cyberark::PasswordVaultAccounts filterAccountsOrEnd(cyberark::PasswordVaultAccounts&& accounts,
                                                    const AccountFilter& filter) {
  filter.checkCombinationOrEnd();
  cyberark::PasswordVaultAccounts selected;
  selected.records = std::move(accounts.records);
  std::erase_if(selected.records,
                [&](const cyberark::PasswordVaultAccount& a) { return !filter.selects(a); });
  // Leaves the caller an empty list in a defined state instead of a moved-from one.
  accounts = {};
  return selected;
}

cyberark::AccountMap& keepGroupsMatching(cyberark::AccountMap& map, std::string_view search) {
  if (search.empty()) return map;
  std::erase_if(map, [&](const auto& entry) {
    for (const auto* record : entry.second) {
      // One record without the text drops the whole group: searching for 'pw' removes a group of
      // two when only one of them contains it. A group with no records stays.
      if (!searchMatches(*record, search)) return true;
    }
    return false;
  });
  return map;
}

}  // namespace morvath::cmd

#include "accounts/account_filter.hpp"

namespace morvath::accounts {

cyberark::PasswordVaultAccounts selectAccounts(const cyberark::PasswordVaultAccounts& accounts,
                                               const AccountFilter& filter) {
  cyberark::PasswordVaultAccounts selected;
  for (const auto& a : accounts.records) {
    if (filter.selects(a)) selected.records.push_back(a);
  }
  return selected;
}

cyberark::PasswordVaultAccounts selectAccounts(cyberark::PasswordVaultAccounts&& accounts,
                                               const AccountFilter& filter) {
  cyberark::PasswordVaultAccounts selected;
  selected.records = std::move(accounts.records);
  std::erase_if(selected.records,
                [&](const cyberark::PasswordVaultAccount& a) { return !filter.selects(a); });
  accounts = {};
  return selected;
}

cyberark::AccountMap& keepGroupsMatching(cyberark::AccountMap& map, std::string_view search) {
  if (search.empty()) return map;
  std::erase_if(map, [&](const auto& entry) {
    for (const auto* record : entry.second) {
      if (!searchMatches(*record, search)) return true;
    }
    return false;
  });
  return map;
}

bool awsAccountMatches(const aws::OrganizationAccount& account, std::string_view search) {
  return search.empty() || account.id.find(search) != std::string::npos ||
         account.name.find(search) != std::string::npos;
}

}  // namespace morvath::accounts

#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cache/cache.hpp"
#include "cyberark/accounts.hpp"

namespace morvath::cyberark {

// The `accounts` cache entry read in place, for a listing that passes over
// its records once: no record is copied, so a list of many thousand records
// costs little more memory than its file.
class AccountListView {
 public:
  explicit AccountListView(const cache::CacheSettings& settings);

  // Reads the whole entry, which checks it, and gathers the records left out
  // of over-full groups as groupByAccountNumber does. Failures are
  // readAccountsCache's.
  Result<void> open();

  // Hands each record of the list to `each` in list order; its texts are
  // valid only during the call.
  Result<void> forEach(const std::function<void(const PasswordVaultAccountView&)>& each);

  // The records the grouping would leave out, formatted; known after open().
  const std::vector<std::string>& leftOut() const { return leftOut_; }

 private:
  cache::CacheReader reader_;
  std::vector<std::string> leftOut_;
  // Which record array met while reading is the list (the last one, as when
  // the entry is read whole); 0 for none.
  std::size_t listArray_ = 0;
};

}  // namespace morvath::cyberark

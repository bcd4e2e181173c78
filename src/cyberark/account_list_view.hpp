#pragma once

#include <functional>

#include "cache/cache.hpp"
#include "cyberark/accounts.hpp"

namespace morvath::cyberark {

// The `accounts` cache entry read in place, for a listing that passes over
// its records once: no record is copied, so a list of many thousand records
// costs little more memory than its file.
class AccountListView {
 public:
  // Reads the whole entry, which checks it, and reports the records left out
  // of over-full groups as groupByAccountNumber does. Failures end the
  // process with status 2, as readAccountsCache's do.
  AccountListView();

  // Hands each record of the list to `each` in list order; its texts are
  // valid only during the call.
  void forEach(const std::function<void(const PasswordVaultAccountView&)>& each);

 private:
  cache::CacheReader reader_;
  // Which record array met while reading is the list (the last one, as when
  // the entry is read whole); 0 for none.
  std::size_t listArray_ = 0;
};

}  // namespace morvath::cyberark

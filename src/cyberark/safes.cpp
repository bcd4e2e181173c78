/*
 * Lists the safes of the token's user by having getEveryPage fetch and decode the pages and
 * merging them into one record.
 */
#include "cyberark/safes.hpp"

#include <iterator>

#include "cyberark/paging.hpp"

namespace morvath::cyberark {

Result<PasswordSafes> getSafes(const AuthToken& token) {
  const std::string base = token.server + "/PasswordVault/api/Safes";
  PasswordSafes safes;
  bool first = true;
  // Vaults of version 12 and later answer in pages of 25.
  auto fetched = getEveryPage<PasswordSafes>(
      token, base, "safe listing", {"Safes", "value"},
      [&](std::string_view paging) { return base + "?" + std::string(paging); },
      [&](PasswordSafes&& page) {
        // The first page is taken whole, so count, nextLink and the error fields come from it;
        // later pages add only their safes.
        if (first) {
          safes = std::move(page);
          first = false;
        } else {
          safes.safes.insert(safes.safes.end(), std::make_move_iterator(page.safes.begin()),
                             std::make_move_iterator(page.safes.end()));
        }
      });
  if (!fetched) return fetched.error();
  return safes;
}

}  // namespace morvath::cyberark

#include "cyberark/safes.hpp"

#include <iterator>

#include "cyberark/paging.hpp"

namespace morvath::cyberark {

PasswordSafes GetSafes(const AuthToken& token) {
  const std::string base = token.Server + "/PasswordVault/api/Safes";
  PasswordSafes safes;
  bool first = true;
  // Vaults of version 12 and later answer in pages of 25.
  GetEveryPage<PasswordSafes>(
      token, base, [&](std::string_view paging) { return base + "?" + std::string(paging); },
      [&](PasswordSafes&& page) {
        if (first) {
          safes = std::move(page);
          first = false;
        } else {
          safes.Safes.insert(safes.Safes.end(), std::make_move_iterator(page.Safes.begin()),
                             std::make_move_iterator(page.Safes.end()));
        }
      });
  return safes;
}

}  // namespace morvath::cyberark

#include "cmd/root_password.hpp"

#include "core/console.hpp"
#include "cyberark/passwords.hpp"

namespace morvath::cmd {

std::string storeRootPassword(const cyberark::AuthToken& token,
                              const cyberark::PasswordVaultAccounts& accounts, std::string_view password) {
  for (const auto& a : accounts.records) {
    if (a.platformId != cyberark::kPasswordPlatform) continue;
    if (auto error = cyberark::putPassword(token, a.id, password); !error.empty()) {
      out("**Password not stored for account\n");
      out("**Please use morvath putpassword to set a password\n");
      return error;
    }
  }
  return {};
}

}  // namespace morvath::cmd

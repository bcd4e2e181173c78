#include "cmd/root_password.hpp"

#include "cmd/end_run.hpp"
#include "cmd/vault_session.hpp"
#include "core/console.hpp"
#include "cyberark/passwords.hpp"

namespace morvath::cmd {

void storeRootPasswordOrEnd(const cyberark::AuthToken& token, const cyberark::PasswordVaultAccounts& accounts,
                            const Secret& password) {
  for (const auto& a : accounts.records) {
    if (a.platformId != cyberark::kPasswordPlatform) continue;
    if (auto stored = cyberark::putPassword(token, a.id, password); !stored) {
      out("**Password not stored for account\n");
      out("**Please use morvath putpassword to set a password\n");
      // The records exist, but the run did not do all it was asked.
      endRun(stored.error());
    }
  }
}

}  // namespace morvath::cmd

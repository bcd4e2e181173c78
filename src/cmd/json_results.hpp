#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audit/audit_result.hpp"
#include "cyberark/accounts.hpp"
#include "cyberark/safes.hpp"

// The documents of --output json: compact, one per run, each ending with a
// line break. Their shapes are documented in the README.
namespace morvath::cmd {

// [{"id","safe","accountNumber","userName","name","platformId","sealed"}, ...];
// "sealed" is the record's seal mark as the vault holds it, null when none.
std::string accountsJson(const cyberark::PasswordVaultAccounts& accounts);

// [{"name","urlId","description"}, ...]
std::string safesJson(const cyberark::PasswordSafes& safes);

// [{"accountNumber","issues":[...]}, ...]; with --aws each also has
// "aws":{"inOrganization","name","status","rootPassword","rootMfaDevices",
// "rootCredentialsNotInVault","stale","rootAccessKeys":[{"id","status"}],
// "rootSigningCertificates":[{"id","status"}],"rootPasswordWithoutMfa",
// "vaultMfaWithoutVirtualDevice","assumeRootRefused","sealed",
// "rootCredentialsSinceSeal"}; what AWS did not show (the root user of an
// account not audited) is null, and so is "sealed" of a pair not sealed.
std::string auditJson(const std::vector<audit::AuditResult>& results);

// {"code":"123456","remaining":17}
std::string otpJson(std::string_view code, std::int64_t remainingSeconds);

}  // namespace morvath::cmd

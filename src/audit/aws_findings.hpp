#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "audit/aws_audit.hpp"
#include "aws/answers.hpp"
#include "cyberark/accounts.hpp"

namespace morvath::audit {

// The finding texts a seal explains.
inline constexpr std::string_view kNoRootPassword = "AWS has no root password";
inline constexpr std::string_view kVaultMfaWithoutVirtualDevice =
    "  vault MFA secret while AWS lists no virtual MFA device";

// What AWS shows that the vault does not agree with, for one account number.
struct AwsFindings {
  std::vector<std::string> lines;  // as the report prints them
  std::vector<std::string> notes;  // printed too, but no issue: why the account was not audited
  bool rootCredentialsNotInVault = false;
  std::string stale;  // why the vault's records are stale; empty: they are not
  std::vector<aws::RootKey> rootAccessKeys;
  std::vector<aws::RootKey> rootSigningCertificates;
  bool rootPasswordWithoutMfa = false;
  bool vaultMfaWithoutVirtualDevice = false;
  std::string assumeRootRefused;  // AWS's code
  // The seal's date of the vault's pair; empty: not sealed. A sealed pair
  // explains a root user without password or MFA device: no `stale` then.
  std::string sealed;
  bool rootCredentialsSinceSeal = false;  // the root user has credentials again
};
// `records` may be empty: AWS knows an account the vault does not.
AwsFindings awsFindings(const cyberark::AccountGroup& records, const AwsAccountState& aws);

}  // namespace morvath::audit

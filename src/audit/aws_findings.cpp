#include "audit/aws_findings.hpp"

#include <algorithm>

#include "accounts/aws_account_records.hpp"
#include "core/strprintf.hpp"

namespace morvath::audit {

AwsFindings awsFindings(const cyberark::AccountGroup& records, const AwsAccountState& aws) {
  AwsFindings found;
  const bool inVault = !records.empty();
  const bool vaultMfa = std::any_of(records.begin(), records.end(),
                                    [](const auto* record) { return accounts::isMfaRecord(*record); });
  if (inVault && !aws.inOrganization) {
    found.stale = "not in the AWS Organization";
  } else if (inVault &&
             (aws.state == "SUSPENDED" || aws.state == "PENDING_CLOSURE" || aws.state == "CLOSED")) {
    found.stale = "the account is " + aws.state;
  } else if (inVault && aws.root && !aws.root->password) {
    found.stale = std::string(kNoRootPassword);
  }
  if (!found.stale.empty()) found.lines.push_back("  stale: " + found.stale);
  // An account whose sign-up is not complete (or in a state AWS adds later)
  // is not reached, and that is no fault of the vault's.
  if (aws.inOrganization && aws.state != "ACTIVE" && found.stale.empty() && aws.state != "SUSPENDED" &&
      aws.state != "PENDING_CLOSURE" && aws.state != "CLOSED")
    found.notes.push_back("  not audited: the account is " + aws.state);
  if (!aws.refusedCode.empty()) {
    found.assumeRootRefused = aws.refusedCode;
    found.lines.push_back(
        strprintf("  AssumeRoot refused (%s): %s", aws.refusedCode.c_str(),
                  aws.refusedMessage.empty() ? "no reason given" : aws.refusedMessage.c_str()));
  }
  if (!aws.root) return found;
  const aws::RootFacts& root = *aws.root;
  if (!inVault && (root.password || !root.accessKeys.empty())) {
    found.rootCredentialsNotInVault = true;
    std::string what = root.password ? "a root password" : "";
    if (!root.accessKeys.empty())
      what += strprintf("%s%zu access key%s", what.empty() ? "" : " and ", root.accessKeys.size(),
                        root.accessKeys.size() == 1 ? "" : "s");
    found.lines.push_back("  root credentials not in the vault: AWS has " + what);
  }
  found.rootAccessKeys = root.accessKeys;
  for (const auto& key : root.accessKeys)
    found.lines.push_back(strprintf("  root access key %s (%s)", key.id.c_str(), key.status.c_str()));
  found.rootSigningCertificates = root.signingCertificates;
  for (const auto& cert : root.signingCertificates)
    found.lines.push_back(
        strprintf("  root signing certificate %s (%s)", cert.id.c_str(), cert.status.c_str()));
  if (root.password && root.mfaSerialNumbers.empty()) {
    found.rootPasswordWithoutMfa = true;
    found.lines.push_back("  root password without any MFA device");
  }
  if (vaultMfa &&
      std::none_of(root.mfaSerialNumbers.begin(), root.mfaSerialNumbers.end(), aws::isVirtualMfa)) {
    found.vaultMfaWithoutVirtualDevice = true;
    found.lines.push_back(std::string(kVaultMfaWithoutVirtualDevice));
  }
  return found;
}

}  // namespace morvath::audit

#include "audit/seal_findings.hpp"

#include <algorithm>

#include "seal/seal_mark.hpp"

namespace morvath::audit {

seal::RootCredentials credentialsOf(const aws::RootFacts& facts) {
  seal::RootCredentials credentials;
  credentials.password = facts.password;
  for (const auto& key : facts.accessKeys) credentials.accessKeys.push_back({key.id, key.status});
  for (const auto& cert : facts.signingCertificates)
    credentials.signingCertificates.push_back({cert.id, cert.status});
  credentials.mfaSerialNumbers = facts.mfaSerialNumbers;
  return credentials;
}

void addSealFindings(std::string_view accountNumber, const cyberark::AccountGroup& records,
                     const std::optional<aws::RootFacts>& root, AwsFindings& found,
                     std::vector<std::string>& findings, std::vector<std::string>& notes) {
  if (records.empty()) return;
  std::vector<std::optional<std::string>> marks;
  for (const auto* record : records) {
    const std::string& mark = record->platformAccount.rootSealed;
    marks.push_back(mark.empty() ? std::nullopt : std::optional<std::string>(mark));
  }
  std::optional<seal::RootCredentials> credentials;
  if (root) credentials = credentialsOf(*root);
  const seal::PairSeal seal = seal::pairSeal(accountNumber, marks, credentials);
  const auto drop = [&](std::string_view line) {
    findings.erase(std::remove(findings.begin(), findings.end(), line), findings.end());
    found.lines.erase(std::remove(found.lines.begin(), found.lines.end(), line), found.lines.end());
  };
  found.sealed = seal.sealed;
  found.rootCredentialsSinceSeal = seal.presentAgain;
  if (seal.explainsNoPassword && found.stale == kNoRootPassword) {
    found.stale.clear();
    drop("  stale: " + std::string(kNoRootPassword));
  }
  if (seal.explainsNoMfaDevice && found.vaultMfaWithoutVirtualDevice) {
    found.vaultMfaWithoutVirtualDevice = false;
    drop(kVaultMfaWithoutVirtualDevice);
  }
  findings.insert(findings.end(), seal.findings.begin(), seal.findings.end());
  notes.insert(notes.end(), seal.notes.begin(), seal.notes.end());
  if (!seal.hint.empty()) notes.push_back("  " + seal.hint);
}

}  // namespace morvath::audit

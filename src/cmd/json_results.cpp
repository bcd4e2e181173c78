#include "cmd/json_results.hpp"

#include "cyberark/json_write.hpp"

namespace morvath::cmd {

using namespace cyberark::jsonw;

namespace {

void appendTextOrNull(std::string& out, const std::string& text) {
  if (text.empty())
    out += "null";
  else
    appendString(out, text);
}

}  // namespace

std::string accountsJson(const cyberark::PasswordVaultAccounts& accounts) {
  std::string out = "[";
  for (const auto& a : accounts.records) {
    if (out.size() > 1) out += ',';
    appendKey(out.append("{"), "id", true);
    appendString(out, a.id);
    appendKey(out, "safe");
    appendString(out, a.safeName);
    appendKey(out, "accountNumber");
    appendString(out, a.platformAccount.awsAccountId);
    appendKey(out, "userName");
    appendString(out, a.userName);
    appendKey(out, "name");
    appendString(out, a.name);
    appendKey(out, "platformId");
    appendString(out, a.platformId);
    appendKey(out, "sealed");
    appendTextOrNull(out, a.platformAccount.rootSealed);
    out += '}';
  }
  return out + "]\n";
}

std::string safesJson(const cyberark::PasswordSafes& safes) {
  std::string out = "[";
  for (const auto& s : safes.safes) {
    if (out.size() > 1) out += ',';
    appendKey(out.append("{"), "name", true);
    appendString(out, s.safeName);
    appendKey(out, "urlId");
    appendString(out, s.safeUrlId);
    appendKey(out, "description");
    appendString(out, s.description);
    out += '}';
  }
  return out + "]\n";
}

namespace {

void appendKeys(std::string& out, const std::vector<aws::RootKey>& keys) {
  out += '[';
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ',';
    appendKey(out.append("{"), "id", true);
    appendString(out, keys[i].id);
    appendKey(out, "status");
    appendString(out, keys[i].status);
    out += '}';
  }
  out += ']';
}

void appendAws(std::string& out, const audit::AwsAccountState& aws, const audit::AwsFindings& found) {
  const bool read = aws.root.has_value();
  appendKey(out.append("{"), "inOrganization", true);
  appendBool(out, aws.inOrganization);
  appendKey(out, "name");
  appendTextOrNull(out, aws.name);
  // "status" as before, and "state" as Organizations names it now.
  appendKey(out, "status");
  appendTextOrNull(out, aws.state);
  appendKey(out, "state");
  appendTextOrNull(out, aws.state);
  appendKey(out, "rootPassword");
  if (read)
    appendBool(out, aws.root->password);
  else
    out += "null";
  appendKey(out, "rootMfaDevices");
  if (read) {
    out += '[';
    for (std::size_t i = 0; i < aws.root->mfaSerialNumbers.size(); ++i) {
      if (i > 0) out += ',';
      appendString(out, aws.root->mfaSerialNumbers[i]);
    }
    out += ']';
  } else {
    out += "null";
  }
  appendKey(out, "rootCredentialsNotInVault");
  appendBool(out, found.rootCredentialsNotInVault);
  appendKey(out, "stale");
  appendTextOrNull(out, found.stale);
  appendKey(out, "rootAccessKeys");
  appendKeys(out, found.rootAccessKeys);
  appendKey(out, "rootSigningCertificates");
  appendKeys(out, found.rootSigningCertificates);
  appendKey(out, "rootPasswordWithoutMfa");
  appendBool(out, found.rootPasswordWithoutMfa);
  appendKey(out, "vaultMfaWithoutVirtualDevice");
  appendBool(out, found.vaultMfaWithoutVirtualDevice);
  appendKey(out, "assumeRootRefused");
  appendTextOrNull(out, found.assumeRootRefused);
  appendKey(out, "sealed");
  appendTextOrNull(out, found.sealed);
  appendKey(out, "rootCredentialsSinceSeal");
  appendBool(out, found.rootCredentialsSinceSeal);
  out += '}';
}

}  // namespace

std::string auditJson(const std::vector<audit::AuditResult>& results) {
  std::string out = "[";
  for (const auto& r : results) {
    if (out.size() > 1) out += ',';
    appendKey(out.append("{"), "accountNumber", true);
    appendString(out, r.accountNumber);
    appendKey(out, "issues");
    out += '[';
    for (std::size_t i = 0; i < r.issues.size(); ++i) {
      if (i > 0) out += ',';
      appendString(out, r.issues[i]);
    }
    out += ']';
    if (r.aws) {
      appendKey(out, "aws");
      appendAws(out, *r.aws, r.awsFindings);
    } else if (!r.sealed.empty()) {
      // Without --aws the seal's mark is the vault's own fact; an unmarked
      // pair's element stays as it always was.
      appendKey(out, "sealed");
      appendString(out, r.sealed);
    }
    out += '}';
  }
  return out + "]\n";
}

std::string otpJson(std::string_view code, std::int64_t remainingSeconds) {
  std::string out = "{";
  appendKey(out, "code", true);
  appendString(out, code);
  appendKey(out, "remaining");
  appendInt(out, remainingSeconds);
  return out + "}\n";
}

}  // namespace morvath::cmd

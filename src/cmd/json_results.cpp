#include "cmd/json_results.hpp"

#include "cyberark/json_write.hpp"

namespace morvath::cmd {

using namespace cyberark::jsonw;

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

std::string auditJson(const std::vector<AuditResult>& results) {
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
    out += "]}";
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

#include "audit/audit_result.hpp"

#include <map>

#include "audit/seal_findings.hpp"
#include "audit/vault_findings.hpp"

namespace morvath::audit {

void auditAccounts(const cyberark::AccountMap& groups, const AwsAudit* aws,
                   const std::function<void(AuditResult&&)>& each) {
  std::map<std::string_view, const cyberark::AccountGroup*> numbers;
  for (const auto& [number, records] : groups) numbers[number] = &records;
  if (aws != nullptr)
    for (const auto& entry : aws->accounts) numbers.emplace(entry.first, nullptr);

  const cyberark::AccountGroup none;
  const AwsAccountState notInOrganization;
  for (const auto& [number, group] : numbers) {
    const cyberark::AccountGroup& records = group != nullptr ? *group : none;
    AuditResult result{.accountNumber = std::string(number)};
    if (group != nullptr) result.issues = auditFindings(number, records);
    if (aws == nullptr) {
      // The vault alone tells of the seal's mark: the pair is still checked
      // as a pair, and says when it was sealed.
      if (group != nullptr) {
        AwsFindings found;
        addSealFindings(result.accountNumber, records, std::nullopt, found, result.issues, result.notes);
        result.sealed = found.sealed;
      }
      each(std::move(result));
      continue;
    }
    const auto state = aws->accounts.find(result.accountNumber);
    result.aws = state != aws->accounts.end() ? state->second : notInOrganization;
    result.awsFindings = awsFindings(records, *result.aws);
    result.issues.insert(result.issues.end(), result.awsFindings.lines.begin(),
                         result.awsFindings.lines.end());
    result.notes = result.awsFindings.notes;
    addSealFindings(result.accountNumber, records, result.aws->root, result.awsFindings, result.issues,
                    result.notes);
    result.sealed = result.awsFindings.sealed;
    each(std::move(result));
  }
}

}  // namespace morvath::audit

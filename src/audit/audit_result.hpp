#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audit/aws_audit.hpp"
#include "audit/aws_findings.hpp"
#include "cyberark/accounts.hpp"

// The audit of every AWS account: the vault's groups joined with what AWS
// says, one result per account number in ascending order, so that two audits
// of the same vault can be compared line by line.
namespace morvath::audit {

struct AuditResult {
  std::string accountNumber;
  std::vector<std::string> issues{};  // as the text report prints them; empty: a clean pair
  std::vector<std::string> notes{};   // printed too, but no issue
  std::string sealed{};               // the pair's seal date; empty: not marked
  // With --aws: what AWS says of the account, and its findings.
  std::optional<AwsAccountState> aws{};
  AwsFindings awsFindings{};
};

// The groups of `groups`, and with `aws` every account AWS knows (those the
// vault lacks included), each handed to `each` as soon as it is made: a
// listing-sized audit is never held whole.
void auditAccounts(const cyberark::AccountMap& groups, const AwsAudit* aws,
                   const std::function<void(AuditResult&&)>& each);

}  // namespace morvath::audit

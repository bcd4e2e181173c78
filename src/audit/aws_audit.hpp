#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "aws/client.hpp"

namespace morvath::audit {

// What AWS says about one account number.
struct AwsAccountState {
  bool inOrganization = false;
  bool management = false;  // the management account: AssumeRoot does not reach its root user
  std::string name;
  std::string state;                   // PENDING_ACTIVATION, ACTIVE, SUSPENDED, PENDING_CLOSURE, CLOSED
  std::optional<aws::RootFacts> root;  // read for every active member account AssumeRoot was granted for
  std::string refusedCode;             // AssumeRoot refused with this code
  std::string refusedMessage;
};

struct AwsAudit {
  std::map<std::string, AwsAccountState> accounts;  // by account number
  int requests = 0;
};

// Reads the Organization, then (with `readRootUsers`) every active member
// account's root user with `parallel` accounts in flight, each worker on its
// own connection. Without it no AssumeRoot is sent and every root is left
// unknown: the Organization's part of the audit still stands.
// `progress` is called on this thread with the accounts done and their
// number. Only the accounts `wanted` accepts are kept. The first failure other than a refused AssumeRoot
// stops the audit.
Result<AwsAudit> auditAws(const aws::AwsSettings& settings, const aws::AwsCredentials& credentials,
                          int parallel, bool readRootUsers,
                          const std::function<bool(const aws::OrganizationAccount&)>& wanted,
                          const std::function<void(std::size_t done, std::size_t total)>& progress);

}  // namespace morvath::audit

#include "audit/aws_audit.hpp"

#include <vector>

#include "aws/account_workers.hpp"

namespace morvath::audit {

Result<AwsAudit> auditAws(const aws::AwsSettings& settings, const aws::AwsCredentials& credentials,
                          int parallel, bool readRootUsers,
                          const std::function<bool(const aws::OrganizationAccount&)>& wanted,
                          const std::function<void(std::size_t done, std::size_t total)>& progress) {
  AwsAudit audit;
  aws::AwsClient client(settings);
  auto management = client.managementAccount(credentials);
  if (!management) return management.error();
  auto listed = client.listAccounts(credentials);
  if (!listed) return listed.error();
  std::vector<std::string> members;
  for (const auto& account : listed.value()) {
    if (!wanted(account)) continue;
    AwsAccountState& state = audit.accounts[account.id];
    state.inOrganization = true;
    state.name = account.name;
    state.state = account.state;
    state.management = account.id == management.value();
    // Only an active account has a root user AssumeRoot may reach; any other
    // state, one AWS adds later included, is never assumed.
    if (readRootUsers && account.state == "ACTIVE" && !state.management) members.push_back(account.id);
  }

  // One slot per member account: each task writes only the slot it took.
  struct Outcome {
    std::optional<aws::RootFacts> root;
    std::optional<Error> refused;
  };
  std::vector<Outcome> outcomes(members.size());
  const auto read = [&](aws::AwsClient& own, std::size_t index) -> std::optional<Error> {
    Outcome& outcome = outcomes[index];
    auto root = own.assumeRoot(credentials, members[index]);
    // A refusal is a finding of the account; AWS still busy after every
    // try is no verdict on it and ends the audit.
    if (!root && root.error().kind == Error::Kind::Refused &&
        !aws::retried(root.error().status, root.error().code)) {
      outcome.refused = root.error();
      return std::nullopt;
    }
    if (!root) return root.error();
    // The root credentials end with this scope: never stored, never cached.
    auto facts = own.rootFacts(root.value(), members[index]);
    if (!facts) return facts.error();
    outcome.root = std::move(facts).value();
    return std::nullopt;
  };
  aws::WorkersDone run = aws::runAccountWorkers(settings, members.size(), parallel, read,
                                                [&](std::size_t done) { progress(done, members.size()); });
  audit.requests = client.requestsSent() + run.requests;
  if (run.failure) return *run.failure;
  for (std::size_t i = 0; i < members.size(); ++i) {
    AwsAccountState& state = audit.accounts[members[i]];
    state.root = std::move(outcomes[i].root);
    if (outcomes[i].refused) {
      state.refusedCode = outcomes[i].refused->code;
      state.refusedMessage = outcomes[i].refused->message;
    }
  }
  return audit;
}

}  // namespace morvath::audit

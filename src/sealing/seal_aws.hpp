#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "aws/client.hpp"
#include "aws/settings.hpp"
#include "core/result.hpp"
#include "seal/root_credentials.hpp"
#include "seal/seal_apply.hpp"

// A seal's requests at AWS: the plan read through the audit task policy,
// and the calls of one account's apply through the delete task policy.
namespace morvath::sealing {

struct SealRead {
  std::vector<seal::AccountFacts> organization;
  int requests = 0;
};

// The Organization's accounts `wanted` accepts, each active member
// account's root user read as audit --aws reads it, and then the last use of
// every root access key found (one more audit session for each account that
// has keys). The first failure other than a refused AssumeRoot stops it: a
// plan with a hole is no plan.
Result<SealRead> readForSeal(const aws::AwsSettings& settings, const aws::AwsCredentials& caller,
                             int parallel, const std::function<bool(const aws::OrganizationAccount&)>& wanted,
                             const std::function<void(std::size_t done, std::size_t total)>& progress);

// One account's apply, on the worker's own client.
class AwsSealCalls : public seal::SealCalls {
 public:
  AwsSealCalls(aws::AwsClient& client, const aws::AwsCredentials& caller, std::string accountNumber);
  seal::StepOutcome beginDeleteSession() override;
  seal::StepOutcome run(const seal::SealStep& step) override;
  Result<seal::RootCredentials> reread() override;
  bool interrupted() const override;

 private:
  aws::AwsClient& client_;
  const aws::AwsCredentials& caller_;
  std::string account_;
  // Ends with the account's apply: never stored, never cached.
  std::optional<aws::AwsCredentials> session_;
};

// A worker of a seal's apply: its own AWS connection, kept between the
// accounts it applies.
class SealWorker {
 public:
  SealWorker(const aws::AwsSettings& settings, const aws::AwsCredentials& caller)
      : caller_(caller), client_(settings) {}
  // Removes `remove` from the account's root user (seal::applySeal).
  seal::SealReport apply(const std::string& accountNumber, const seal::RootCredentials& remove);
  int requestsSent() const { return client_.requestsSent(); }

 private:
  const aws::AwsCredentials& caller_;
  aws::AwsClient client_;
};

// How a failed request ends a step: refused when AWS answered it with an
// error, unknown when it may have been applied or got no answer.
seal::StepOutcome stepOutcomeOf(const Error& error);

}  // namespace morvath::sealing

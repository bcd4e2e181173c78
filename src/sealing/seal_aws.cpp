#include "sealing/seal_aws.hpp"

#include "audit/aws_audit.hpp"
#include "audit/seal_findings.hpp"
#include "aws/account_workers.hpp"
#include "aws/root_writes.hpp"
#include "core/interruption.hpp"

namespace morvath::sealing {

using audit::credentialsOf;

Result<SealRead> readForSeal(const aws::AwsSettings& settings, const aws::AwsCredentials& caller,
                             int parallel, const std::function<bool(const aws::OrganizationAccount&)>& wanted,
                             const std::function<void(std::size_t done, std::size_t total)>& progress) {
  auto audited = audit::auditAws(settings, caller, parallel, true, wanted, progress);
  if (!audited) return audited.error();
  SealRead read;
  read.requests = audited.value().requests;
  std::vector<std::size_t> withKeys;
  for (auto& [number, state] : audited.value().accounts) {
    seal::AccountFacts facts{.account = {number, state.name, state.state}, .management = state.management};
    if (!state.refusedCode.empty())
      facts.assumeRootRefused = aws::ServiceError{state.refusedCode, state.refusedMessage};
    if (state.root) {
      facts.root = credentialsOf(*state.root);
      if (!facts.root->accessKeys.empty()) withKeys.push_back(read.organization.size());
    }
    read.organization.push_back(std::move(facts));
  }

  // Root access keys are few: their last use is read after the audit, with
  // a session of its own for each account that has any.
  const auto lastUses = [&](aws::AwsClient& own, std::size_t index) -> std::optional<Error> {
    seal::AccountFacts& facts = read.organization[withKeys[index]];
    const std::string& number = facts.account.id;
    auto root = own.assumeRoot(caller, number, aws::kAuditRootPolicy);
    if (!root) return root.error();
    for (auto& key : facts.root->accessKeys) {
      auto use = aws::accessKeyLastUsed(own, root.value(), number, key.id);
      if (!use) return use.error();
      key.lastUsed = std::move(use.value().lastUsed);
      key.service = std::move(use.value().service);
      key.region = std::move(use.value().region);
    }
    return std::nullopt;
  };
  aws::WorkersDone run = aws::runAccountWorkers(settings, withKeys.size(), parallel, lastUses);
  read.requests += run.requests;
  if (run.failure) return *run.failure;
  return read;
}

seal::StepOutcome stepOutcomeOf(const Error& error) {
  const bool answered = !error.outcomeUnknown && error.kind != Error::Kind::Transport &&
                        error.kind != Error::Kind::Timeout && error.kind != Error::Kind::Interrupted;
  if (answered)
    return {seal::StepStatus::Refused, error.code.empty() ? std::string("error") : error.code, error.message};
  std::string message = error.message;
  if (error.kind == Error::Kind::Interrupted && message.empty()) message = "interrupted";
  return {seal::StepStatus::Unknown, error.code, message};
}

AwsSealCalls::AwsSealCalls(aws::AwsClient& client, const aws::AwsCredentials& caller,
                           std::string accountNumber)
    : client_(client), caller_(caller), account_(std::move(accountNumber)) {}

seal::StepOutcome AwsSealCalls::beginDeleteSession() {
  auto session = client_.assumeRoot(caller_, account_, aws::kDeleteRootPolicy);
  if (!session) return stepOutcomeOf(session.error());
  session_ = std::move(session).value();
  return {seal::StepStatus::Done};
}

seal::StepOutcome AwsSealCalls::run(const seal::SealStep& step) {
  if (!session_) return {seal::StepStatus::Refused, "NoSession", "no delete session"};
  std::string_view parameter;
  switch (step.kind) {
    case seal::StepKind::DeleteAccessKey:
      parameter = "AccessKeyId";
      break;
    case seal::StepKind::DeleteSigningCertificate:
      parameter = "CertificateId";
      break;
    case seal::StepKind::DeleteLoginProfile:
      break;
    case seal::StepKind::DeactivateMfaDevice:
    case seal::StepKind::DeleteVirtualMfaDevice:
      parameter = "SerialNumber";
      break;
  }
  auto deleted = aws::deleteRootCredential(client_, *session_, account_, seal::iamAction(step.kind),
                                           parameter, step.target);
  if (!deleted) return stepOutcomeOf(deleted.error());
  return {deleted.value() ? seal::StepStatus::Done : seal::StepStatus::AlreadyGone};
}

Result<seal::RootCredentials> AwsSealCalls::reread() {
  session_.reset();
  auto root = client_.assumeRoot(caller_, account_, aws::kAuditRootPolicy);
  if (!root) return root.error();
  auto facts = client_.rootFacts(root.value(), account_);
  if (!facts) return facts.error();
  return credentialsOf(facts.value());
}

bool AwsSealCalls::interrupted() const { return interruption() != 0; }

seal::SealReport SealWorker::apply(const std::string& accountNumber, const seal::RootCredentials& remove) {
  AwsSealCalls calls(client_, caller_, accountNumber);
  return seal::applySeal(remove, calls);
}

}  // namespace morvath::sealing

#include "aws/root_password.hpp"

#include "aws/client.hpp"
#include "aws/query_form.hpp"
#include "core/secret.hpp"

namespace morvath::aws {

RootRecovery::RootRecovery(AwsSettings settings, const AwsCredentials& caller)
    : client_(std::make_unique<AwsClient>(std::move(settings))),
      caller_{caller.accessKeyId, Secret(caller.secretAccessKey.view()), Secret(caller.sessionToken.view())} {
}
RootRecovery::~RootRecovery() = default;
RootRecovery::RootRecovery(RootRecovery&&) noexcept = default;
RootRecovery& RootRecovery::operator=(RootRecovery&&) noexcept = default;

Result<Organization> RootRecovery::organization() {
  Organization organization;
  auto management = client_->managementAccount(caller_);
  if (!management) return management.error();
  organization.managementAccount = std::move(management).value();
  auto accounts = client_->listAccounts(caller_);
  if (!accounts) return accounts.error();
  organization.accounts = std::move(accounts).value();
  return organization;
}

Result<LoginProfile> RootRecovery::allowPasswordRecovery(std::string_view accountNumber) {
  auto root = client_->assumeRoot(caller_, accountNumber, kCreatePasswordPolicy);
  if (!root) return root.error();
  auto created = client_->call(Service::Iam, root.value(), "CreateLoginProfile",
                               "Action=CreateLoginProfile&Version=" + std::string(kIamVersion), accountNumber,
                               http::Delivery::OnceChanges);
  if (created) return LoginProfile::Created;
  if (created.error().code == "EntityAlreadyExists") return LoginProfile::Existed;
  if (!created.error().outcomeUnknown) return created.error();
  // No answer: whether the root user has a login profile now says whether
  // the request was applied.
  auto read = client_->call(Service::Iam, root.value(), "GetLoginProfile",
                            "Action=GetLoginProfile&Version=" + std::string(kIamVersion), accountNumber);
  if (read) return LoginProfile::Created;
  Error error = created.error();
  if (read.error().code == "NoSuchEntity") {
    error.outcomeUnknown = false;  // not applied: the root user still has no login profile
  } else {
    error.summary += "; GetLoginProfile could not tell whether it was applied: " + read.error().summary;
  }
  return error;
}

Result<std::vector<std::string>> RootRecovery::virtualMfaDevices(std::string_view accountNumber) {
  auto root = client_->assumeRoot(caller_, accountNumber);
  if (!root) return root.error();
  auto facts = client_->rootFacts(root.value(), accountNumber);
  if (!facts) return facts.error();
  std::vector<std::string> serials;
  for (auto& serial : facts.value().mfaSerialNumbers) {
    if (isVirtualMfa(serial)) serials.push_back(std::move(serial));
  }
  return serials;
}

}  // namespace morvath::aws

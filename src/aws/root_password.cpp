#include "aws/root_password.hpp"

#include "aws/client.hpp"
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

Result<AwsCredentials> RootRecovery::passwordSession(std::string_view accountNumber) {
  return client_->assumeRoot(caller_, accountNumber, kCreatePasswordPolicy);
}

Result<std::string> RootRecovery::iam(const AwsCredentials& root, std::string_view accountNumber,
                                      std::string_view action, std::string_view body,
                                      http::Delivery delivery) {
  return client_->call(Service::Iam, root, action, body, accountNumber, delivery);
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

#include "aws/root_password.hpp"

#include <cctype>

#include "aws/client.hpp"
#include "core/secret.hpp"
#include "core/strprintf.hpp"

namespace morvath::aws {
namespace {

constexpr std::string_view kStsVersion = "2011-06-15";

std::string formEncode(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~')
      out.push_back(static_cast<char>(c));
    else
      out += strprintf("%%%02X", c);
  }
  return out;
}

Result<AwsCredentials> passwordTaskSession(AwsClient& client, const AwsSettings& settings,
                                           const AwsCredentials& caller, std::string_view accountNumber) {
  const std::string policy =
      "arn:" + std::string(partitionOf(settings.region)) + std::string(kCreatePasswordPolicyPath);
  const std::string body = "Action=AssumeRoot&Version=" + std::string(kStsVersion) +
                           "&TargetPrincipal=" + formEncode(accountNumber) +
                           "&TaskPolicyArn.arn=" + formEncode(policy) + "&DurationSeconds=900";
  auto answer = client.call(Service::Sts, caller, "AssumeRoot", body, accountNumber);
  if (!answer) return answer.error();
  auto assumed = assumedCredentials(answer.value());
  wipeString(answer.value());
  if (!assumed) {
    Error error = assumed.error();
    error.status = 200;
    error.summary = requestName(Service::Sts, "AssumeRoot", accountNumber) + ": " + error.message;
    return error;
  }
  return assumed;
}

}  // namespace

RootRecovery::RootRecovery(AwsSettings settings, const AwsCredentials& caller)
    : client_(std::make_unique<AwsClient>(settings)),
      settings_(std::move(settings)),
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
  return passwordTaskSession(*client_, settings_, caller_, accountNumber);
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

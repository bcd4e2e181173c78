#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aws/settings.hpp"
#include "core/result.hpp"

// Readers of AWS's answers: the Query APIs' XML (STS, IAM) and the JSON 1.1
// of Organizations. What a reader cannot use is an Error of kind Answer.
namespace morvath::aws {

// An error answer's code and message.
struct ServiceError {
  std::string code;
  std::string message;
};
std::optional<ServiceError> queryError(std::string_view xml);
// The code without the namespace AWS may put before a '#'.
std::optional<ServiceError> jsonError(std::string_view json);

struct OrganizationAccount {
  std::string id;
  std::string name;
  std::string status;  // ACTIVE, SUSPENDED, PENDING_CLOSURE
};
struct AccountsPage {
  std::vector<OrganizationAccount> accounts;
  std::string nextToken;  // empty on the last page
};
Result<AccountsPage> accountsPage(std::string_view json);
// DescribeOrganization's management account number.
Result<std::string> managementAccount(std::string_view json);

// AssumeRoot's credentials; the answer's buffer is not wiped here.
Result<AwsCredentials> assumedCredentials(std::string_view xml);

// The AWS CLI's credential_process document ({"Version":1,"AccessKeyId",
// "SecretAccessKey","SessionToken","Expiration"}), as `aws configure
// export-credentials --format process` prints it.
Result<AwsCredentials> processCredentials(std::string_view json);

// An access key's or signing certificate's id and status.
struct RootKey {
  std::string id;
  std::string status;
};
Result<std::vector<std::string>> mfaSerialNumbers(std::string_view xml);
Result<std::vector<RootKey>> accessKeys(std::string_view xml);
Result<std::vector<RootKey>> signingCertificates(std::string_view xml);

// Whether an MFA serial number names a virtual device (an IAM ARN) rather
// than a hardware token's serial or a passkey.
bool isVirtualMfa(std::string_view serialNumber);

}  // namespace morvath::aws

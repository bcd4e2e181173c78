#pragma once

#include <string>
#include <string_view>

#include "aws/client.hpp"
#include "aws/settings.hpp"
#include "core/result.hpp"

// What a root session asks of IAM beyond the audit's lists: the last use of
// an access key, and the deletions of a seal. Every deletion is a write,
// sent once.
namespace morvath::aws {

// GetAccessKeyLastUsed's answer: `lastUsed` empty when AWS has no date (the
// key was never used since IAM began tracking it).
struct AccessKeyUse {
  std::string lastUsed;
  std::string service;
  std::string region;
};
Result<AccessKeyUse> accessKeyUse(std::string_view xml);
Result<AccessKeyUse> accessKeyLastUsed(AwsClient& client, const AwsCredentials& root,
                                       std::string_view accountNumber, std::string_view keyId);

// One IAM deletion of a root credential (DeleteAccessKey, ...), with its one
// parameter (`parameter` empty for DeleteLoginProfile), sent once. True:
// done; false: AWS answered NoSuchEntity, it was gone already. An error that
// may have been applied has outcomeUnknown.
Result<bool> deleteRootCredential(AwsClient& client, const AwsCredentials& root,
                                  std::string_view accountNumber, std::string_view action,
                                  std::string_view parameter, std::string_view value);

}  // namespace morvath::aws

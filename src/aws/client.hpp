#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "aws/answers.hpp"
#include "aws/endpoints.hpp"
#include "aws/settings.hpp"
#include "aws/task_policies.hpp"
#include "core/result.hpp"
#include "http/request.hpp"
#include "http/transport.hpp"

namespace morvath::aws {

// The most an answer may hold; the largest, a page of accounts, is a few KiB.
constexpr std::size_t kAnswerLimit = 1024 * 1024;
// Bounds of a whole listing of the Organization's accounts: the answers'
// bytes, the accounts and the pages. Far beyond any Organization; a service
// that leads on forever is not followed forever.
constexpr std::size_t kMostListingBytes = 64 * 1024 * 1024;
constexpr std::size_t kMostAccounts = 100000;
constexpr int kMostPages = 10000;
// The longest NextToken or Marker sent back (Organizations documents 100000
// characters): request bodies stay far below the size at which libcurl would
// add an Expect header of its own.
constexpr std::size_t kMostTokenBytes = 100000;
// Pages of one IAM list of a root user (who has at most a few of each).
constexpr int kMostIamPages = 100;
// Tries of a throttled or failed request, and the pause before the second.
constexpr int kMostTries = 5;
constexpr std::chrono::milliseconds kFirstBackoff{200};

// What a root user has, as the audit task policy lets it be read.
struct RootFacts {
  bool password = false;
  std::vector<std::string> mfaSerialNumbers;
  std::vector<RootKey> accessKeys;
  std::vector<RootKey> signingCertificates;
};

// A connection to AWS for one thread: each client has its own transport and
// keeps its connections open between requests.
class AwsClient {
 public:
  explicit AwsClient(AwsSettings settings);
  ~AwsClient();
  AwsClient(AwsClient&&) noexcept;
  AwsClient& operator=(AwsClient&&) noexcept;

  // The Organization's management account: AssumeRoot does not reach it.
  Result<std::string> managementAccount(const AwsCredentials& credentials);
  // Every account, through every page, within the bounds above; a NextToken
  // seen before is a loop.
  Result<std::vector<OrganizationAccount>> listAccounts(const AwsCredentials& credentials);
  // Credentials for the member account's root user, limited to the task
  // policy `policyName` (aws/task_policies.hpp) and valid for 15 minutes. A
  // refusal is an Error of kind Refused with AWS's code. Asking for a session
  // changes nothing at AWS: it may be asked again.
  Result<AwsCredentials> assumeRoot(const AwsCredentials& credentials, std::string_view accountNumber,
                                    std::string_view policyName = kAuditRootPolicy);
  // Every page of each IAM list; `accountNumber` names the account in errors.
  Result<RootFacts> rootFacts(const AwsCredentials& rootCredentials, std::string_view accountNumber);

  // One action; `account` is the member account it is about, for the
  // errors. A Repeatable call (a read) is sent again after a pause while AWS
  // throttles it or fails with a 5xx status, kMostTries times in all. A
  // OnceChanges call (a write) goes again only while it is throttled, which
  // AWS did not apply; one sent that got no answer (closed, reset, timed out,
  // interrupted) or a 5xx is not repeated and its error has outcomeUnknown.
  Result<std::string> call(Service service, const AwsCredentials& credentials, std::string_view action,
                           std::string_view body, std::string_view account = {},
                           http::Delivery delivery = http::Delivery::Repeatable);

  // Requests sent, retries included.
  int requestsSent() const { return sent_; }

 private:
  template <class T>
  Result<std::vector<T>> iamList(const AwsCredentials& root, std::string_view action,
                                 std::string_view account, Result<IamPage<T>> (*read)(std::string_view));
  AwsSettings settings_;
  http::Transport transport_;
  int sent_ = 0;
};

// Whether an error answer is AWS being busy (throttled, or failing with a
// 5xx status): sent again after a pause, and no verdict on the request.
bool retried(long status, std::string_view code);

// "IAM ListMFADevices for account 111111111111": the request as errors name it.
std::string requestName(Service service, std::string_view action, std::string_view account);

// Whether AWS refused the caller's credentials themselves (unknown key, wrong
// secret, expired token), rather than the request.
bool credentialsRefused(std::string_view code);

}  // namespace morvath::aws

#include "aws/client.hpp"

#include <random>
#include <thread>
#include <unordered_set>

#include "aws/query_form.hpp"
#include "core/ascii.hpp"
#include "core/interruption.hpp"
#include "core/strprintf.hpp"

namespace morvath::aws {
namespace {

constexpr std::string_view kOrganizationsTarget = "AWSOrganizationsV20161128.";
// An answer a reader could not use, told with the request it answered.
Error unusable(Error error, const std::string& what, const std::string& url, long status) {
  error.method = "Post";
  error.url = url + " (" + what + ")";
  error.status = status;
  error.summary = what + ": " + error.message;
  return error;
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace

bool retried(long status, std::string_view code) {
  return status >= 500 || code == "Throttling" || code == "ThrottlingException" ||
         code == "TooManyRequestsException" || code == "RequestLimitExceeded";
}

std::string requestName(Service service, std::string_view action, std::string_view account) {
  std::string name = service == Service::Organizations ? "Organizations "
                     : service == Service::Sts         ? "STS "
                                                       : "IAM ";
  name += action;
  if (!account.empty()) name += " for account " + std::string(account);
  return name;
}

bool credentialsRefused(std::string_view code) {
  return code == "InvalidClientTokenId" || code == "SignatureDoesNotMatch" ||
         code == "UnrecognizedClientException" || code == "InvalidSignatureException" ||
         code == "ExpiredToken" || code == "ExpiredTokenException" || code == "IncompleteSignature" ||
         code == "MissingAuthenticationToken";
}

AwsClient::AwsClient(AwsSettings settings)
    : settings_(std::move(settings)), transport_(http::TransportOptions{.caBundle = settings_.caBundle}) {}
AwsClient::~AwsClient() = default;
AwsClient::AwsClient(AwsClient&&) noexcept = default;
AwsClient& AwsClient::operator=(AwsClient&&) noexcept = default;

namespace {

// One action as it goes out, signed by libcurl.
http::Request requestFor(const Endpoint& to, bool json, const AwsCredentials& credentials,
                         std::string_view action, std::string_view body, const AwsSettings& settings,
                         http::Delivery delivery) {
  http::Request request{.method = http::Method::Post,
                        .url = to.url,
                        .body = body,
                        .limit = kAnswerLimit,
                        .delivery = delivery,
                        .timeout = settings.http.timeout,
                        .keptHeader = "X-Amzn-Errortype",
                        .sigv4 = http::SigV4{.provider = "aws:amz:" + to.signingRegion + ":" + to.signingName,
                                             .keyId = credentials.accessKeyId,
                                             .secretKey = &credentials.secretAccessKey}};
  if (json) {
    request.headers.emplace_back(std::string_view("Content-Type: application/x-amz-json-1.1"));
    request.headers.emplace_back("X-Amz-Target: " + std::string(kOrganizationsTarget) + std::string(action));
  } else {
    request.headers.emplace_back(
        std::string_view("Content-Type: application/x-www-form-urlencoded; charset=utf-8"));
  }
  if (!credentials.sessionToken.empty()) {
    Secret line(std::string_view("X-Amz-Security-Token: "));
    line.append(credentials.sessionToken.view());
    request.headers.push_back(std::move(line));
  }
  return request;
}

// A write that was sent and got no verdict may or may not have been applied.
void markUnknown(Error& error, const std::string& what) {
  error.outcomeUnknown = true;
  if (error.summary.empty()) error.summary = what + ": " + error.message;
  error.summary += "; the outcome is unknown: AWS may or may not have applied it";
}

// A try that brought no whole answer, in AWS's words.
Error noAnswer(http::Exchange& exchange, const std::string& what, const AwsSettings& settings) {
  using Outcome = http::Exchange::Outcome;
  Error error;
  switch (exchange.outcome) {
    case Outcome::TooLarge:
      wipeString(exchange.body);
      error.kind = Error::Kind::Answer;
      error.status = exchange.status;
      error.message = strprintf("answer larger than %zu KiB, not read further", kAnswerLimit / 1024);
      error.summary = what + ": AWS sent an " + error.message;
      break;
    case Outcome::Stalled:
      error.kind = Error::Kind::Timeout;
      error.message = strprintf("AWS did not answer within %lld seconds",
                                static_cast<long long>(settings.http.timeout.count()));
      error.hint = "the timeout setting or --timeout allows longer";
      break;
    case Outcome::PastDeadline:
      error.kind = Error::Kind::Timeout;
      error.message =
          strprintf("AWS's answer did not end within %lld seconds",
                    static_cast<long long>(http::kDeadlineTimeouts * settings.http.timeout.count()));
      error.hint = strprintf("a request may take %d times the timeout setting (--timeout) in all",
                             http::kDeadlineTimeouts);
      break;
    case Outcome::Interrupted:
      error = errorOf(Error::Kind::Interrupted, "interrupted by " + signalName(interruption()));
      break;
    case Outcome::Answered:
    case Outcome::Failed:
      error.kind = Error::Kind::Transport;
      error.message = exchange.errorText;
      if (exchange.certificate) error.hint = "a certificate authority of your own is named in AWS_CA_BUNDLE";
      break;
  }
  return error;
}

// An answer with an error status, in AWS's words.
Error refusal(Error error, const std::string& what, bool stillBusy) {
  error.kind = Error::Kind::Refused;
  if (credentialsRefused(error.code)) {
    error.kind = Error::Kind::Logon;
    error.summary =
        strprintf("The AWS credentials were refused (%s): %s", error.code.c_str(), error.message.c_str());
    error.hint =
        "check AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY and AWS_SESSION_TOKEN, or the profile named with "
        "--aws-profile";
  } else if (stillBusy) {
    error.summary = strprintf("AWS was still busy after %d tries of %s (%s): %s", kMostTries, what.c_str(),
                              error.code.c_str(), error.message.c_str());
  } else if (error.code.empty()) {
    error.summary =
        strprintf("AWS answered %s with HTTP status %ld and no error it names", what.c_str(), error.status);
  } else {
    error.summary =
        strprintf("AWS refused %s (%s): %s", what.c_str(), error.code.c_str(), error.message.c_str());
  }
  return error;
}

bool throttled(std::string_view code) {
  return code == "Throttling" || code == "ThrottlingException" || code == "TooManyRequestsException" ||
         code == "RequestLimitExceeded";
}

}  // namespace

Result<std::string> AwsClient::call(Service service, const AwsCredentials& credentials,
                                    std::string_view action, std::string_view body, std::string_view account,
                                    http::Delivery delivery) {
  auto endpoint = endpointFor(service, settings_);
  if (!endpoint) return endpoint.error();
  const Endpoint& to = endpoint.value();
  const bool json = service == Service::Organizations;
  const bool write = delivery == http::Delivery::OnceChanges;
  const std::string what = requestName(service, action, account);
  const http::Request request = requestFor(to, json, credentials, action, body, settings_, delivery);

  std::mt19937 jitter(std::random_device{}());
  for (int attempt = 1;; ++attempt) {
    // Once the run is interrupted nothing more is asked of AWS.
    if (interruption() != 0)
      return errorOf(Error::Kind::Interrupted, "interrupted by " + signalName(interruption()));
    ++sent_;
    http::Exchange exchange = transport_.exchange(request);
    if (exchange.outcome != http::Exchange::Outcome::Answered) {
      Error error = noAnswer(exchange, what, settings_);
      error.method = "Post";
      error.url = to.url + " (" + what + ")";
      if (write && exchange.sends > 0) markUnknown(error, what);
      return error;
    }
    if (exchange.status >= 200 && exchange.status < 300) return std::move(exchange.body);

    const std::optional<ServiceError> said =
        json ? jsonError(exchange.body, exchange.keptHeader) : queryError(exchange.body);
    Error error;
    error.method = "Post";
    error.url = to.url + " (" + what + ")";
    error.status = exchange.status;
    error.code = said ? said->code : "";
    error.message = said ? said->message : strprintf("HTTP status %ld", exchange.status);
    // What AWS says goes to the terminal: one line of it, bounded.
    if (error.message.size() > 512) error.message.resize(512);
    // A throttled request was not applied, so even a write goes again; a
    // failing AWS may have applied a write, which is then not repeated.
    const bool again = write ? throttled(error.code) : retried(exchange.status, error.code);
    if (again && attempt < kMostTries) {
      // Exponential backoff with full jitter, as AWS advises its clients.
      const auto ceiling = kFirstBackoff.count() << (attempt - 1);
      std::uniform_int_distribution<long> pause(ceiling / 2, ceiling);
      (void)sleepUnlessInterrupted(std::chrono::milliseconds(pause(jitter)));  // the next try reports it
      continue;
    }
    const bool failing = write && exchange.status >= 500 && !again;
    error = refusal(std::move(error), what, again);
    if (failing) markUnknown(error, what);
    return error;
  }
}

Result<std::string> AwsClient::managementAccount(const AwsCredentials& credentials) {
  auto answer = call(Service::Organizations, credentials, "DescribeOrganization", "{}");
  if (!answer) return answer.error();
  auto id = aws::managementAccount(answer.value());
  if (!id) {
    const auto to = endpointFor(Service::Organizations, settings_);
    return unusable(id.error(), requestName(Service::Organizations, "DescribeOrganization", {}),
                    to ? to.value().url : std::string(), 200);
  }
  return id;
}

Result<std::vector<OrganizationAccount>> AwsClient::listAccounts(const AwsCredentials& credentials) {
  const std::string what = requestName(Service::Organizations, "ListAccounts", {});
  const auto to = endpointFor(Service::Organizations, settings_);
  const std::string url = to ? to.value().url : std::string();
  const auto bounded = [&](std::string reason) {
    Error error =
        errorOf(Error::Kind::Answer, what + ": " + reason + "; the listing was not followed further");
    error.method = "Post";
    error.url = url + " (" + what + ")";
    error.status = 200;  // every page was answered
    return error;
  };
  std::vector<OrganizationAccount> accounts;
  // Tokens already sent, by hash: a listing that leads back to one loops.
  std::unordered_set<std::size_t> seen;
  std::size_t bytes = 0;
  std::string next;
  for (int page = 0;; ++page) {
    if (page == kMostPages) return bounded(strprintf("more than %d pages", kMostPages));
    auto answer = call(Service::Organizations, credentials, "ListAccounts",
                       next.empty() ? std::string("{}") : "{\"NextToken\":" + jsonString(next) + "}");
    if (!answer) return answer.error();
    bytes += answer.value().size();
    if (bytes > kMostListingBytes)
      return bounded(strprintf("more than %zu MiB of answers", kMostListingBytes / (1024 * 1024)));
    auto read = accountsPage(answer.value());
    answer.value() = std::string();
    if (!read) return unusable(read.error(), what, url, 200);
    if (accounts.size() + read.value().accounts.size() > kMostAccounts)
      return bounded(strprintf("more than %zu accounts", kMostAccounts));
    for (auto& account : read.value().accounts) accounts.push_back(std::move(account));
    std::string token = std::move(read.value().nextToken);
    if (token.empty()) return accounts;
    if (!headerSafe(token, kMostTokenBytes))
      return bounded(
          strprintf("a NextToken that is not printable ASCII or longer than %zu bytes", kMostTokenBytes));
    if (!seen.insert(std::hash<std::string>{}(token)).second)
      return bounded(strprintf("page %d names a NextToken it sent before: the listing loops", page + 1));
    next = std::move(token);
  }
}

Result<AwsCredentials> AwsClient::assumeRoot(const AwsCredentials& credentials,
                                             std::string_view accountNumber, std::string_view policyName) {
  const std::string body = "Action=AssumeRoot&Version=" + std::string(kStsVersion) +
                           "&TargetPrincipal=" + formEncode(accountNumber) +
                           "&TaskPolicyArn.arn=" + formEncode(taskPolicyArn(settings_, policyName)) +
                           "&DurationSeconds=900";
  auto answer = call(Service::Sts, credentials, "AssumeRoot", body, accountNumber);
  if (!answer) return answer.error();
  auto assumed = assumedCredentials(answer.value());
  wipeString(answer.value());
  if (!assumed) {
    const auto to = endpointFor(Service::Sts, settings_);
    return unusable(assumed.error(), requestName(Service::Sts, "AssumeRoot", accountNumber),
                    to ? to.value().url : std::string(), 200);
  }
  return assumed;
}

template <class T>
Result<std::vector<T>> AwsClient::iamList(const AwsCredentials& root, std::string_view action,
                                          std::string_view account,
                                          Result<IamPage<T>> (*read)(std::string_view)) {
  const std::string what = requestName(Service::Iam, action, account);
  const auto to = endpointFor(Service::Iam, settings_);
  const std::string url = to ? to.value().url : std::string();
  std::vector<T> items;
  std::unordered_set<std::string> seen;
  std::string marker;
  for (int page = 0; page < kMostIamPages; ++page) {
    std::string body = "Action=" + std::string(action) + "&Version=" + std::string(kIamVersion);
    if (!marker.empty()) body += "&Marker=" + formEncode(marker);
    auto answer = call(Service::Iam, root, action, body, account);
    if (!answer) return answer.error();
    auto got = read(answer.value());
    if (!got) return unusable(got.error(), what, url, 200);
    for (auto& item : got.value().items) items.push_back(std::move(item));
    if (got.value().marker.empty()) return items;
    marker = std::move(got.value().marker);
    if (!headerSafe(marker, kMostTokenBytes) || !seen.insert(marker).second) {
      return unusable(Error{.kind = Error::Kind::Answer,
                            .message = "AWS answered a Marker that is unusable or that it sent before"},
                      what, url, 200);
    }
  }
  return unusable(
      Error{.kind = Error::Kind::Answer,
            .message = strprintf("AWS listed more than %d pages; not followed further", kMostIamPages)},
      what, url, 200);
}

Result<RootFacts> AwsClient::rootFacts(const AwsCredentials& root, std::string_view account) {
  RootFacts facts;
  auto profile = call(Service::Iam, root, "GetLoginProfile",
                      "Action=GetLoginProfile&Version=" + std::string(kIamVersion), account);
  if (profile) {
    facts.password = true;
  } else if (profile.error().code != "NoSuchEntity") {
    return profile.error();
  }
  auto mfa = iamList(root, "ListMFADevices", account, mfaSerialNumbers);
  if (!mfa) return mfa.error();
  facts.mfaSerialNumbers = std::move(mfa).value();
  auto keys = iamList(root, "ListAccessKeys", account, accessKeys);
  if (!keys) return keys.error();
  facts.accessKeys = std::move(keys).value();
  auto certs = iamList(root, "ListSigningCertificates", account, signingCertificates);
  if (!certs) return certs.error();
  facts.signingCertificates = std::move(certs).value();
  return facts;
}

}  // namespace morvath::aws

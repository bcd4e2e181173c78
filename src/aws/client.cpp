#include "aws/client.hpp"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <cstring>
#include <new>
#include <random>
#include <thread>

#include "core/interruption.hpp"
#include "core/strprintf.hpp"

namespace morvath::aws {
namespace {

constexpr std::string_view kOrganizationsTarget = "AWSOrganizationsV20161128.";
constexpr std::string_view kStsVersion = "2011-06-15";
constexpr std::string_view kIamVersion = "2010-05-08";

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
};

// A header list whose lines are wiped before they are freed: one of them
// carries the session token.
class WipedHeaders {
 public:
  WipedHeaders() = default;
  WipedHeaders(const WipedHeaders&) = delete;
  WipedHeaders& operator=(const WipedHeaders&) = delete;
  ~WipedHeaders() {
    for (curl_slist* item = list_; item != nullptr; item = item->next)
      OPENSSL_cleanse(item->data, std::strlen(item->data));
    curl_slist_free_all(list_);
  }
  void add(const std::string& line) {
    curl_slist* grown = curl_slist_append(list_, line.c_str());
    if (grown == nullptr) throw std::bad_alloc();
    list_ = grown;
  }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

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

struct Exchange {
  std::string body;
  bool tooLarge = false;
};

size_t collectBody(char* data, size_t size, size_t count, void* target) {
  auto& exchange = *static_cast<Exchange*>(target);
  const std::size_t bytes = size * count;
  if (bytes > kAnswerLimit - exchange.body.size()) {
    exchange.tooLarge = true;
    return 0;
  }
  exchange.body.append(data, bytes);
  return bytes;
}

std::string_view methodName(Service service) {
  return service == Service::Organizations ? "organizations" : service == Service::Sts ? "sts" : "iam";
}

}  // namespace

bool retried(long status, std::string_view code) {
  return status >= 500 || code == "Throttling" || code == "ThrottlingException" ||
         code == "TooManyRequestsException" || code == "RequestLimitExceeded";
}

bool credentialsRefused(std::string_view code) {
  return code == "InvalidClientTokenId" || code == "SignatureDoesNotMatch" ||
         code == "UnrecognizedClientException" || code == "InvalidSignatureException" ||
         code == "ExpiredToken" || code == "ExpiredTokenException" || code == "IncompleteSignature" ||
         code == "MissingAuthenticationToken";
}

struct AwsClient::Handle {
  struct Cleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  };
  std::unique_ptr<CURL, Cleanup> curl;
};

AwsClient::AwsClient(AwsSettings settings)
    : settings_(std::move(settings)), handle_(std::make_unique<Handle>()) {
  static CurlGlobal global;
  handle_->curl.reset(curl_easy_init());
}
AwsClient::~AwsClient() = default;
AwsClient::AwsClient(AwsClient&&) noexcept = default;
AwsClient& AwsClient::operator=(AwsClient&&) noexcept = default;

Result<std::string> AwsClient::call(Service service, const AwsCredentials& credentials,
                                    std::string_view action, std::string_view body) {
  auto endpoint = endpointFor(service, settings_);
  if (!endpoint) return endpoint.error();
  const Endpoint& to = endpoint.value();
  const bool json = service == Service::Organizations;
  const std::string what = std::string(methodName(service)) + ":" + std::string(action);
  CURL* curl = handle_->curl.get();
  if (curl == nullptr) return errorOf(Error::Kind::System, "cannot create an HTTP client");

  std::mt19937 jitter(std::random_device{}());
  for (int attempt = 1;; ++attempt) {
    // Once the run is interrupted nothing more is asked of AWS.
    if (interruption() != 0)
      return errorOf(Error::Kind::Interrupted, "interrupted by " + signalName(interruption()));
    WipedHeaders headers;
    if (json) {
      headers.add("Content-Type: application/x-amz-json-1.1");
      headers.add("X-Amz-Target: " + std::string(kOrganizationsTarget) + std::string(action));
    } else {
      headers.add("Content-Type: application/x-www-form-urlencoded; charset=utf-8");
    }
    if (!credentials.sessionToken.empty()) {
      Secret line(std::string_view("X-Amz-Security-Token: "));
      line.append(credentials.sessionToken.view());
      headers.add(line.str());
    }
    headers.add("Expect:");
    const std::string sigv4 = "aws:amz:" + to.signingRegion + ":" + to.signingName;
    Exchange exchange;
    char errorText[CURL_ERROR_SIZE] = "";
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, to.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.caBundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.caBundle.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings_.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(settings_.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, sigv4.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, credentials.accessKeyId.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, credentials.secretAccessKey.str().c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    ++sent_;
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The handle keeps no pointer into this try's buffers, the key included.
    curl_easy_reset(curl);

    Error error;
    error.method = "Post";
    error.url = to.url + " (" + what + ")";
    if (exchange.tooLarge) {
      wipeString(exchange.body);
      error.kind = Error::Kind::Answer;
      error.status = status;
      error.message = strprintf("answer larger than %zu KiB, not read further", kAnswerLimit / 1024);
      return error;
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
      error.kind = Error::Kind::Timeout;
      error.message = strprintf("AWS did not answer within %lld seconds",
                                static_cast<long long>(settings_.timeout.count()));
      error.hint = "the timeout setting or --timeout allows longer";
      return error;
    }
    if (code != CURLE_OK) {
      error.kind = Error::Kind::Transport;
      error.message = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
      if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE)
        error.hint = "a certificate authority of your own is named in AWS_CA_BUNDLE";
      return error;
    }
    if (status >= 200 && status < 300) return std::move(exchange.body);

    const std::optional<ServiceError> said = json ? jsonError(exchange.body) : queryError(exchange.body);
    error.status = status;
    error.code = said ? said->code : "";
    error.message = said ? said->message : strprintf("HTTP status %ld", status);
    if (retried(status, error.code) && attempt < kMostTries) {
      // Exponential backoff with full jitter, as AWS advises its clients.
      const auto ceiling = kFirstBackoff.count() << (attempt - 1);
      std::uniform_int_distribution<long> pause(ceiling / 2, ceiling);
      (void)sleepUnlessInterrupted(std::chrono::milliseconds(pause(jitter)));  // the next try reports it
      continue;
    }
    error.kind = Error::Kind::Vault;
    if (credentialsRefused(error.code)) {
      error.kind = Error::Kind::Logon;
      error.summary =
          strprintf("The AWS credentials were refused (%s): %s", error.code.c_str(), error.message.c_str());
      error.hint =
          "check AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY and AWS_SESSION_TOKEN, or the profile named with "
          "--aws-profile";
    } else if (retried(status, error.code)) {
      error.summary = strprintf("AWS was still busy after %d tries of %s (%s): %s", kMostTries, what.c_str(),
                                error.code.c_str(), error.message.c_str());
    } else {
      error.summary =
          strprintf("AWS refused %s (%s): %s", what.c_str(), error.code.c_str(), error.message.c_str());
    }
    return error;
  }
}

Result<std::string> AwsClient::managementAccount(const AwsCredentials& credentials) {
  auto answer = call(Service::Organizations, credentials, "DescribeOrganization", "{}");
  if (!answer) return answer.error();
  return aws::managementAccount(answer.value());
}

Result<std::vector<OrganizationAccount>> AwsClient::listAccounts(const AwsCredentials& credentials) {
  // Far more pages than any Organization has: a service that leads on
  // forever is not followed forever.
  constexpr int kMostPages = 10000;
  std::vector<OrganizationAccount> accounts;
  std::string next;
  for (int page = 0; page < kMostPages; ++page) {
    std::string body = "{}";
    if (!next.empty()) {
      // NextToken is opaque text; only the characters JSON needs escaped are.
      body = "{\"NextToken\":\"";
      for (char c : next) {
        if (c == '"' || c == '\\') body.push_back('\\');
        body.push_back(c);
      }
      body += "\"}";
    }
    auto answer = call(Service::Organizations, credentials, "ListAccounts", body);
    if (!answer) return answer.error();
    auto read = accountsPage(answer.value());
    if (!read) return read.error();
    for (auto& account : read.value().accounts) accounts.push_back(std::move(account));
    if (read.value().nextToken.empty()) return accounts;
    if (read.value().nextToken == next) break;
    next = std::move(read.value().nextToken);
  }
  return errorOf(Error::Kind::Answer, "AWS Organizations listed its accounts without end");
}

Result<AwsCredentials> AwsClient::assumeRoot(const AwsCredentials& credentials,
                                             std::string_view accountNumber) {
  const std::string body = "Action=AssumeRoot&Version=" + std::string(kStsVersion) +
                           "&TargetPrincipal=" + formEncode(accountNumber) +
                           "&TaskPolicyArn.arn=" + formEncode(kAuditPolicyArn) + "&DurationSeconds=900";
  auto answer = call(Service::Sts, credentials, "AssumeRoot", body);
  if (!answer) return answer.error();
  auto assumed = assumedCredentials(answer.value());
  wipeString(answer.value());
  return assumed;
}

Result<RootFacts> AwsClient::rootFacts(const AwsCredentials& root) {
  const auto query = [](std::string_view action) {
    return "Action=" + std::string(action) + "&Version=" + std::string(kIamVersion);
  };
  RootFacts facts;
  auto profile = call(Service::Iam, root, "GetLoginProfile", query("GetLoginProfile"));
  if (profile) {
    facts.password = true;
  } else if (profile.error().code != "NoSuchEntity") {
    return profile.error();
  }
  auto mfa = call(Service::Iam, root, "ListMFADevices", query("ListMFADevices"));
  if (!mfa) return mfa.error();
  auto serials = mfaSerialNumbers(mfa.value());
  if (!serials) return serials.error();
  facts.mfaSerialNumbers = std::move(serials).value();
  auto keysAnswer = call(Service::Iam, root, "ListAccessKeys", query("ListAccessKeys"));
  if (!keysAnswer) return keysAnswer.error();
  auto keys = accessKeys(keysAnswer.value());
  if (!keys) return keys.error();
  facts.accessKeys = std::move(keys).value();
  auto certsAnswer = call(Service::Iam, root, "ListSigningCertificates", query("ListSigningCertificates"));
  if (!certsAnswer) return certsAnswer.error();
  auto certs = signingCertificates(certsAnswer.value());
  if (!certs) return certs.error();
  facts.signingCertificates = std::move(certs).value();
  return facts;
}

}  // namespace morvath::aws

#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace morvath::test {

// An answer of the stand-in to a request sent by a test; `answered` false
// when the connection ended without one (transportError says how).
struct AwsSimAnswer {
  bool answered = false;
  long status = 0;
  std::string body{};
  std::string transportError{};
};

// Credentials a test signs with: the caller's, or a root session's.
struct AwsSimKey {
  std::string accessKeyId;
  std::string secretKey;
  std::string sessionToken{};
};

struct AwsSimOptions {
  std::string dataJson{};                // the Organization (tools/awssim/README.md); empty: none
  int generate = -1;                     // or this many clean member accounts
  std::vector<std::string> extraArgs{};  // e.g. {"--throttle", "2"}
};

// The stand-in for Organizations, STS and IAM on a free port of 127.0.0.1
// with its own certificate authority, stopped when the object ends. The
// caller's key pair is random per instance, so tests can search any output
// for the secret.
class AwsSim {
 public:
  explicit AwsSim(AwsSimOptions options = {});

  std::string url() const;  // https://127.0.0.1:<port>
  const std::filesystem::path& caFile() const { return caFile_; }
  const std::string& accessKeyId() const { return accessKeyId_; }
  const std::string& secretKey() const { return secretKey_; }
  // The request log, one line per request: "<service> <action> [account=N] -> <status> [code]".
  std::vector<std::string> requests() const;
  // A Query request (`body` form-encoded, Action and Version included) to
  // "sts" or "iam", signed with Signature Version 4 as AWS's clients sign;
  // given up after `timeoutSeconds` without an answer.
  AwsSimAnswer query(std::string_view service, const AwsSimKey& key, std::string_view body,
                     long timeoutSeconds = 10) const;
  // The caller's AssumeRoot of `account` under the task policy named (e.g.
  // "IAMDeleteRootUserCredentials"); empty `duration`: none sent.
  AwsSimAnswer assumeRoot(std::string_view account, std::string_view policy,
                          std::string_view duration = "900") const;
  // The root session an AssumeRoot answer hands out; throws when it holds none.
  static AwsSimKey rootKey(const AwsSimAnswer& assumed);
  // The caller's own key.
  AwsSimKey callerKey() const { return {accessKeyId_, secretKey_}; }
  // With --console: the console's part (POST /awssim/console, a JSON object)
  // and what is left at the stand-in (GET /awssim/state[?account=N]).
  AwsSimAnswer console(std::string_view jsonBody) const;
  AwsSimAnswer state(std::string_view account = {}) const;
  // The variables a run of the program reaches this stand-in with.
  std::map<std::string, std::string> environment() const;
  // The AWS variables of the tester's own environment that would take a run
  // elsewhere (another profile, session or endpoint) than this stand-in.
  static std::vector<std::string> callerVariables();
  int stop() { return process_->stop(); }

 private:
  TempDir dir_{"awssim"};
  std::filesystem::path caFile_;
  std::filesystem::path logFile_;
  std::string accessKeyId_;
  std::string secretKey_;
  int port_ = 0;
  std::unique_ptr<BackgroundProcess> process_;
};

}  // namespace morvath::test

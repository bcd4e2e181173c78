#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace morvath::test {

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
  // The variables a run of the program reaches this stand-in with.
  std::map<std::string, std::string> environment() const;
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

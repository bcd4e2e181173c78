#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aws/settings.hpp"
#include "core/result.hpp"
#include "http/request.hpp"

// The steps of a root user's recovery that AWS takes part in, apart from the
// connection they go over: letting the root user recover a password, and
// waiting for the MFA device the console enrols.
namespace morvath::aws {

enum class LoginProfile {
  Created,  // AWS made one: the root user may now recover a password
  Existed,  // the root user already had one (EntityAlreadyExists)
};

// The requests a recovery sends; a connection to AWS in a run, a stand-in in tests.
class RecoveryCalls {
 public:
  virtual ~RecoveryCalls() = default;
  // AssumeRoot of the account's root user under the password task policy
  // (IAMCreateRootUserPassword). A refusal is an Error with AWS's code.
  virtual Result<AwsCredentials> passwordSession(std::string_view accountNumber) = 0;
  // One IAM Query request of a root session (`body` form-encoded, Action and
  // Version included); its answer's document.
  virtual Result<std::string> iam(const AwsCredentials& root, std::string_view accountNumber,
                                  std::string_view action, std::string_view body,
                                  http::Delivery delivery) = 0;
  // The virtual MFA devices AWS lists for the root user, read through the
  // audit task policy.
  virtual Result<std::vector<std::string>> virtualMfaDevices(std::string_view accountNumber) = 0;
};

// The password task session, then CreateLoginProfile without a password and
// without a user name, as AWS requires of a root session. Sent once: one
// that got no answer is settled by GetLoginProfile in the same session,
// never by sending it again.
Result<LoginProfile> allowPasswordRecovery(RecoveryCalls& calls, std::string_view accountNumber);

// What the operator is told of the login profile; the recovery goes on either way.
std::string loginProfileLine(LoginProfile profile, std::string_view accountNumber);

// The wait for a virtual MFA device AWS did not list before the console's
// enrolment: AWS is asked on every `every`-th tick (the code loop ticks once
// a second) until one appears or the deadline has passed.
class EnrolmentWatch {
 public:
  EnrolmentWatch(RecoveryCalls& calls, std::string accountNumber, std::vector<std::string> before,
                 std::chrono::steady_clock::time_point deadline, int every);

  // One tick; true once the wait is over: a new device is listed, or the
  // deadline has passed.
  bool tick(std::chrono::steady_clock::time_point now);
  // The new device's serial number; empty while none is listed.
  const std::string& found() const { return found_; }
  // The first failed read, handed out once so that it is said once; later
  // ones are asked again without a word.
  std::optional<Error> newFailure();
  int reads() const { return reads_; }

 private:
  RecoveryCalls& calls_;
  std::string account_;
  std::vector<std::string> before_;
  std::chrono::steady_clock::time_point deadline_;
  int every_;
  int ticks_ = 0;
  int reads_ = 0;
  std::string found_;
  bool failed_ = false;
  std::optional<Error> failure_;
};

}  // namespace morvath::aws

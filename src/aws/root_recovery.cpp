#include "aws/root_recovery.hpp"

#include <algorithm>

#include "aws/query_form.hpp"
#include "core/strprintf.hpp"

namespace morvath::aws {
namespace {

std::string request(std::string_view action) {
  return "Action=" + std::string(action) + "&Version=" + std::string(kIamVersion);
}

}  // namespace

Result<LoginProfile> allowPasswordRecovery(RecoveryCalls& calls, std::string_view accountNumber) {
  auto root = calls.passwordSession(accountNumber);
  if (!root) return root.error();
  // No Password: AWS refuses one in a root session, whose login profile lets
  // the root user set its own. No UserName either: the session is the root user's.
  auto created = calls.iam(root.value(), accountNumber, "CreateLoginProfile", request("CreateLoginProfile"),
                           http::Delivery::OnceChanges);
  if (created) return LoginProfile::Created;
  if (created.error().code == "EntityAlreadyExists") return LoginProfile::Existed;
  if (!created.error().outcomeUnknown) return created.error();
  // No answer: whether the root user has a login profile now says whether
  // the request was applied.
  auto read = calls.iam(root.value(), accountNumber, "GetLoginProfile", request("GetLoginProfile"),
                        http::Delivery::Repeatable);
  if (read) return LoginProfile::Created;
  Error error = created.error();
  if (read.error().code == "NoSuchEntity") {
    error.outcomeUnknown = false;  // not applied: the root user still has no login profile
  } else {
    error.summary += "; GetLoginProfile could not tell whether it was applied: " + lastLine(read.error());
  }
  return error;
}

std::string loginProfileLine(LoginProfile profile, std::string_view accountNumber) {
  const std::string number(accountNumber);
  return profile == LoginProfile::Existed
             ? strprintf("The root user of AWS account %s already has a password: going on", number.c_str())
             : strprintf("The root user of AWS account %s may now recover its password", number.c_str());
}

EnrolmentWatch::EnrolmentWatch(RecoveryCalls& calls, std::string accountNumber,
                               std::vector<std::string> before,
                               std::chrono::steady_clock::time_point deadline, int every)
    : calls_(calls),
      account_(std::move(accountNumber)),
      before_(std::move(before)),
      deadline_(deadline),
      every_(std::max(every, 1)) {}

bool EnrolmentWatch::tick(std::chrono::steady_clock::time_point now) {
  if (!found_.empty()) return true;
  if (++ticks_ % every_ != 0) return false;
  if (now >= deadline_) return true;
  ++reads_;
  auto listed = calls_.virtualMfaDevices(account_);
  if (!listed) {
    if (!failed_) failure_ = listed.error();
    failed_ = true;
    return false;
  }
  for (const auto& serial : listed.value())
    if (std::find(before_.begin(), before_.end(), serial) == before_.end()) found_ = serial;
  return !found_.empty();
}

std::optional<Error> EnrolmentWatch::newFailure() { return std::exchange(failure_, std::nullopt); }

}  // namespace morvath::aws

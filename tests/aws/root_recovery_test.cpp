// The steps of a root user's recovery that AWS takes part in, against a
// stand-in for the requests: what is sent, once, and what each answer means.
#include "aws/root_recovery.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

namespace morvath::aws {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using testing::HasSubstr;

Error refused(std::string code, long status = 400) {
  return Error{
      .kind = Error::Kind::Refused, .status = status, .code = std::move(code), .message = "said AWS"};
}
Error unanswered() {
  Error error{.kind = Error::Kind::Transport, .message = "connection closed"};
  error.outcomeUnknown = true;
  error.summary = "IAM CreateLoginProfile for account 111111111111: no answer";
  return error;
}

// Answers each request from a script, in order, and keeps what was sent.
class ScriptedCalls final : public RecoveryCalls {
 public:
  struct Sent {
    std::string action;
    std::string body;
    http::Delivery delivery;
  };
  std::optional<Error> sessionRefused;
  std::deque<Result<std::string>> iamAnswers;
  std::deque<Result<std::vector<std::string>>> deviceAnswers;
  std::vector<Sent> sent;
  int sessions = 0;

  Result<AwsCredentials> passwordSession(std::string_view) override {
    ++sessions;
    if (sessionRefused) return *sessionRefused;
    return AwsCredentials{"ASIAROOT", Secret(std::string_view("root-secret")),
                          Secret(std::string_view("token"))};
  }
  Result<std::string> iam(const AwsCredentials& root, std::string_view, std::string_view action,
                          std::string_view body, http::Delivery delivery) override {
    EXPECT_EQ(root.accessKeyId, "ASIAROOT") << "a root session's request";
    sent.push_back({std::string(action), std::string(body), delivery});
    if (iamAnswers.empty()) return refused("UnexpectedRequest");
    auto answer = std::move(iamAnswers.front());
    iamAnswers.pop_front();
    return answer;
  }
  Result<std::vector<std::string>> virtualMfaDevices(std::string_view) override {
    if (deviceAnswers.empty()) return std::vector<std::string>{};
    auto answer = std::move(deviceAnswers.front());
    deviceAnswers.pop_front();
    return answer;
  }
};

constexpr std::string_view kAnswered = "<CreateLoginProfileResponse/>";

TEST(AllowPasswordRecovery, CreatesTheLoginProfileWithoutPasswordOnceAndSettlesNoAnswerByReadingIt) {
  struct Case {
    std::string name;
    std::optional<Error> sessionRefused;
    std::vector<Result<std::string>> answers;  // CreateLoginProfile's, then GetLoginProfile's
    std::optional<LoginProfile> profile;       // none: an error
    std::vector<std::string> actions;          // sent, in order
    std::string code{};                        // the error's
    bool outcomeUnknown = false;
    std::string summary{};
  };
  const auto text = [](std::string_view t) -> Result<std::string> { return std::string(t); };
  const Case cases[] = {
      {"created", std::nullopt, {text(kAnswered)}, LoginProfile::Created, {"CreateLoginProfile"}},
      {"existing",
       std::nullopt,
       {refused("EntityAlreadyExists", 409)},
       LoginProfile::Existed,
       {"CreateLoginProfile"}},
      {"session refused", refused("AccessDenied", 403), {}, std::nullopt, {}, "AccessDenied"},
      {"refused",
       std::nullopt,
       {refused("LimitExceeded", 409)},
       std::nullopt,
       {"CreateLoginProfile"},
       "LimitExceeded"},
      {"no answer, applied",
       std::nullopt,
       {unanswered(), text("<GetLoginProfileResponse/>")},
       LoginProfile::Created,
       {"CreateLoginProfile", "GetLoginProfile"}},
      {"no answer, not applied",
       std::nullopt,
       {unanswered(), refused("NoSuchEntity", 404)},
       std::nullopt,
       {"CreateLoginProfile", "GetLoginProfile"},
       "",
       false},
      {"no answer, read fails",
       std::nullopt,
       {unanswered(), refused("ServiceFailure", 500)},
       std::nullopt,
       {"CreateLoginProfile", "GetLoginProfile"},
       "",
       true,
       "could not tell whether it was applied"},
  };
  for (const auto& c : cases) {
    ScriptedCalls calls;
    calls.sessionRefused = c.sessionRefused;
    for (const auto& answer : c.answers) calls.iamAnswers.push_back(answer);
    const Result<LoginProfile> r = allowPasswordRecovery(calls, "111111111111");
    EXPECT_EQ(calls.sessions, 1) << c.name;
    std::vector<std::string> actions;
    for (const auto& sent : calls.sent) actions.push_back(sent.action);
    EXPECT_EQ(actions, c.actions) << c.name;
    for (const auto& sent : calls.sent) {
      // A root session names no user, and its login profile carries no password.
      EXPECT_EQ(sent.body, "Action=" + sent.action + "&Version=2010-05-08") << c.name;
      EXPECT_EQ(sent.delivery, sent.action == "CreateLoginProfile" ? http::Delivery::OnceChanges
                                                                   : http::Delivery::Repeatable)
          << c.name;
    }
    if (c.profile) {
      ASSERT_TRUE(r) << c.name << ": " << describe(r.error());
      EXPECT_EQ(r.value(), *c.profile) << c.name;
      continue;
    }
    ASSERT_FALSE(r) << c.name;
    if (!c.code.empty()) {
      EXPECT_EQ(r.error().code, c.code) << c.name;
    }
    EXPECT_EQ(r.error().outcomeUnknown, c.outcomeUnknown) << c.name;
    EXPECT_THAT(r.error().summary, HasSubstr(c.summary)) << c.name;
  }
}

TEST(AllowPasswordRecovery, SaysAnExistingLoginProfileAndGoesOn) {
  EXPECT_EQ(loginProfileLine(LoginProfile::Existed, "111111111111"),
            "The root user of AWS account 111111111111 already has a password: going on");
  EXPECT_EQ(loginProfileLine(LoginProfile::Created, "111111111111"),
            "The root user of AWS account 111111111111 may now recover its password");
}

const std::string kOld = "arn:aws:iam::111111111111:mfa/old";
const std::string kNew = "arn:aws:iam::111111111111:mfa/root-mfa";

// Ticks once a second from `start` until the watch is over or `most` ticks passed; the ticks it took.
int tickUntilOver(EnrolmentWatch& watch, Clock::time_point start, int most) {
  for (int t = 1; t <= most; ++t)
    if (watch.tick(start + std::chrono::seconds(t))) return t;
  return -1;
}

TEST(EnrolmentWatch, FindsTheNewDeviceWaitsBoundedAndSaysAFailureOnce) {
  const Clock::time_point start{};
  {
    // Found on the second read; the device listed before the enrolment is not it.
    ScriptedCalls calls;
    calls.deviceAnswers = {std::vector<std::string>{kOld}, std::vector<std::string>{kOld, kNew}};
    EnrolmentWatch watch(calls, "111111111111", {kOld}, start + 600s, 15);
    EXPECT_EQ(tickUntilOver(watch, start, 100), 30);
    EXPECT_EQ(watch.found(), kNew);
    EXPECT_EQ(watch.reads(), 2);
    EXPECT_FALSE(watch.newFailure());
  }
  {
    // Never found: over at the first read's turn after the deadline, having read until then.
    ScriptedCalls calls;
    EnrolmentWatch watch(calls, "111111111111", {kOld}, start + 40s, 15);
    EXPECT_EQ(tickUntilOver(watch, start, 100), 45);
    EXPECT_EQ(watch.found(), "");
    EXPECT_EQ(watch.reads(), 2);
  }
  {
    // AWS fails twice, then lists the device: the first failure is handed out once.
    ScriptedCalls calls;
    calls.deviceAnswers = {refused("Throttling"), refused("ServiceFailure", 500),
                           std::vector<std::string>{kNew}};
    EnrolmentWatch watch(calls, "111111111111", {}, start + 600s, 15);
    int failures = 0;
    std::string said;
    int t = 1;
    for (; t <= 100 && !watch.tick(start + std::chrono::seconds(t)); ++t)
      if (auto failure = watch.newFailure()) {
        ++failures;
        said = failure->code;
      }
    EXPECT_EQ(t, 45);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(said, "Throttling");
    EXPECT_EQ(watch.found(), kNew);
  }
}

}  // namespace
}  // namespace morvath::aws

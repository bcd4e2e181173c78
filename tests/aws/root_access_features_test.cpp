// Whether the Organization has enabled centralized root access, and what a
// run makes of the answer before its first AssumeRoot.
#include "aws/root_access_features.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

namespace morvath::aws {
namespace {

using testing::HasSubstr;
using testing::Not;

// The answer's shape as the IAM API reference gives ListOrganizationsFeatures'.
std::string answerListing(const std::string& members) {
  return "<ListOrganizationsFeaturesResponse xmlns=\"https://iam.amazonaws.com/doc/2010-05-08/\">"
         "<ListOrganizationsFeaturesResult><OrganizationId>o-aa111bb222</OrganizationId>"
         "<EnabledFeatures>" +
         members +
         "</EnabledFeatures></ListOrganizationsFeaturesResult>"
         "<ResponseMetadata><RequestId>1</RequestId></ResponseMetadata></ListOrganizationsFeaturesResponse>";
}

TEST(OrganizationsFeatures, ReadsTheEnabledFeaturesAndRefusesAnotherDocument) {
  const auto both = organizationsFeatures(
      answerListing("<member>RootCredentialsManagement</member><member>RootSessions</member>"));
  ASSERT_TRUE(both);
  EXPECT_EQ(both.value().organizationId, "o-aa111bb222");
  EXPECT_EQ(both.value().enabled, (std::vector<std::string>{"RootCredentialsManagement", "RootSessions"}));
  const auto none = organizationsFeatures(answerListing(""));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none.value().enabled.empty());
  for (const char* other : {"", "<html>busy</html>", "<ListAccessKeysResponse/>", "not xml <"})
    EXPECT_FALSE(organizationsFeatures(other)) << other;
}

Error refused(std::string code) {
  return Error{.kind = Error::Kind::Refused, .status = 400, .code = std::move(code), .message = "said AWS"};
}

TEST(JudgeFeatures, StopsOnlyWhenAwsSaysAFeatureIsOffAndOtherwiseGoesOnSayingWhy) {
  constexpr std::array seal{kRootSessions, kRootCredentialsManagement};
  constexpr std::array audit{kRootSessions};
  const auto listing = [](std::vector<std::string> enabled) -> Result<OrganizationsFeatures> {
    return OrganizationsFeatures{.organizationId = "o-aa111bb222", .enabled = std::move(enabled)};
  };
  struct Case {
    Result<OrganizationsFeatures> answer;
    std::span<const std::string_view> needed;
    bool stop;
    std::vector<std::string> said;     // each in some line
    std::vector<std::string> notSaid;  // in none
  };
  const Case cases[] = {
      {listing({"RootCredentialsManagement", "RootSessions"}), seal, false, {}, {}},
      {listing({"RootSessions"}), audit, false, {}, {}},
      {listing({"RootSessions"}),
       seal,
       true,
       {"has not enabled RootCredentialsManagement",
        "aws iam enable-organizations-root-credentials-management"},
       {"enable-organizations-root-sessions"}},
      {listing({}),
       audit,
       true,
       {"has not enabled RootSessions", "aws iam enable-organizations-root-sessions"},
       {"RootCredentialsManagement"}},
      {listing({"RootCredentialsManagement"}),
       seal,
       true,
       {"has not enabled RootSessions"},
       {"has not enabled RootCredentialsManagement"}},
      // Trusted access off: no feature can be on.
      {refused("ServiceAccessNotEnabledException"),
       seal,
       true,
       {"(ServiceAccessNotEnabledException)",
        "enable-aws-service-access --service-principal iam.amazonaws.com",
        "enable-organizations-root-sessions", "enable-organizations-root-credentials-management"},
       {}},
      {refused("ServiceAccessNotEnabled"),
       audit,
       true,
       {"enable-aws-service-access"},
       {"credentials-management"}},
      {refused("OrganizationNotInAllFeaturesModeException"), audit, true, {"all features"}, {}},
      // No verdict: the caller may not ask, or AWS did not answer.
      {refused("AccessDenied"),
       seal,
       false,
       {"Cannot tell whether centralized root access is enabled", "AssumeRoot decides"},
       {}},
      {refused("AccountNotManagementOrDelegatedAdministratorException"),
       audit,
       false,
       {"AssumeRoot decides"},
       {}},
      {Error{.kind = Error::Kind::Transport, .message = "connection reset"},
       audit,
       false,
       {"connection reset"},
       {}},
      {Error{.kind = Error::Kind::Answer, .message = "not the features"},
       seal,
       false,
       {"AssumeRoot decides"},
       {}},
  };
  for (const auto& c : cases) {
    const FeaturesVerdict verdict = judgeFeatures(c.answer, c.needed);
    std::string lines;
    for (const auto& line : verdict.lines) lines += line + "\n";
    EXPECT_EQ(verdict.stop, c.stop) << lines;
    EXPECT_EQ(verdict.lines.empty(), c.said.empty()) << lines;
    for (const auto& text : c.said) EXPECT_THAT(lines, HasSubstr(text));
    for (const auto& text : c.notSaid) EXPECT_THAT(lines, Not(HasSubstr(text)));
  }
}

}  // namespace
}  // namespace morvath::aws

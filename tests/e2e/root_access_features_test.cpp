// Centralized root access asked for once before the first AssumeRoot: a
// feature that is off ends seal and recover with how to enable it, before
// any account is tried, and leaves audit --aws to the Organization's part;
// no answer is said once and the run goes on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "support/awssim.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"
#include "support/vault_record.hpp"
#include "support/vaultsim.hpp"

namespace morvath::test {
namespace {

using nlohmann::json;
using testing::HasSubstr;
using testing::Not;
using namespace std::chrono_literals;

// Two members and a management account. The last test relies on this count: with no answer about
// the features it expects two AssumeRoot requests, one per member and none for the management
// account.
const std::string kOrganization =
    json{{"managementAccount", "999999999999"},
         {"accounts", {{{"id", "100000000001"}, {"name", "One"}}, {{"id", "100000000002"}, {"name", "Two"}}}}}
        .dump();

// Matches by prefix because a logged line goes on after the action, with the account for example.
// count_if gives a signed number, so the cast lets the result be compared with 1u or 0u without a
// sign warning.
std::size_t count(const std::vector<std::string>& lines, std::string_view start) {
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); }));
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(RootAccessFeatures, AFeatureThatIsOffEndsTheRunBeforeAnyAssumeRootAndNoAnswerIsSaidOnce) {
  // Each row turns off what its command needs in another way: one feature missing, both missing,
  // or the feature query itself answered with an error that has its own remedy. The notSaid texts
  // show that an enabled feature is not blamed and that recover does not get as far as creating a
  // password.
  const struct {
    std::vector<std::string> simArgs;
    std::vector<std::string> command;
    int status;
    std::vector<std::string> said;
    std::vector<std::string> notSaid;
  } cases[] = {
      {{"--features", "RootSessions"},
       {"seal", "--all", "--dry-run"},
       1,
       {"has not enabled RootCredentialsManagement",
        "aws iam enable-organizations-root-credentials-management"},
       {"has not enabled RootSessions"}},
      {{"--features", "none"},
       {"recover", "-s", "100000000001", "--accountpassword", "-", "--mfasecret", "-"},
       1,
       {"has not enabled RootSessions"},
       {"CreateLoginProfile"}},
      {{"--fault", "ListOrganizationsFeatures=error:ServiceAccessNotEnabledException"},
       {"seal", "--all", "--dry-run"},
       1,
       {"(ServiceAccessNotEnabledException)",
        "aws organizations enable-aws-service-access --service-principal iam.amazonaws.com"},
       {}},
  };
  for (const auto& c : cases) {
    AwsSim sim({.dataJson = kOrganization, .extraArgs = c.simArgs});
    VaultSim vault;
    TempHome home;
    ProcessOptions options;
    options.setEnv = sim.environment();
    options.setEnv["SAFE"] = "AWS-Root";
    options.unsetEnv = AwsSim::callerVariables();
    // The recover row gives - for both the password and the MFA secret, so standard input carries
    // one line for each. The seal rows receive the same text, though their arguments do not ask
    // for it.
    options.stdinText =
        "Str0ng!Passw0rd#2026x\nJBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP\n";
    options.timeout = 30s;
    const auto r = runMorvath(vault, home, c.command, options);
    EXPECT_EQ(r.status, c.status) << c.command[0] << r.err;
    for (const auto& text : c.said) EXPECT_THAT(r.err, HasSubstr(text)) << c.command[0];
    // Searched in both streams, while the expected texts must be on standard error, where a
    // script's captured output stays free of them.
    for (const auto& text : c.notSaid) EXPECT_THAT(r.out + r.err, Not(HasSubstr(text))) << c.command[0];
    const auto requests = sim.requests();
    // Exactly one query, also in the row where the query fails: that error is taken as the answer
    // and not asked for again.
    EXPECT_EQ(count(requests, "iam ListOrganizationsFeatures"), 1u) << c.command[0];
    EXPECT_EQ(count(requests, "sts AssumeRoot"), 0u) << c.command[0];
    // Nothing was made in the vault either.
    for (const auto& line : vault.requests())
      EXPECT_THAT(line, Not(HasSubstr("POST /PasswordVault/api/Accounts?")));
  }
}

TEST(RootAccessFeatures, WithoutRootSessionsTheAuditComparesTheOrganizationOnlyAndACheckFails) {
  // Member 1 is in the Organization, member 7 is not: its pair is stale
  // whatever its root user holds.
  const auto vaultWith = [](std::initializer_list<int> members) {
    json records = json::array();
    // A pair is several records, so they are appended one by one to keep the account list flat.
    for (int n : members)
      for (auto& record : members::pair(n)) records.push_back(record);
    VaultSimOptions options;
    options.dataJson = json{{"accounts", records}}.dump();
    return options;
  };
  // Without --check the unread root users leave the status at 0. The second row's vault holds no
  // pair from outside the Organization, so its status 1 comes from the root users that could not
  // be read and not from a stale pair.
  const struct {
    std::initializer_list<int> inVault;
    std::vector<std::string> command;
    int status;
    std::string said;
  } cases[] = {
      {{1, 7}, {"audit", "--aws"}, 0, "stale: not in the AWS Organization"},
      {{1}, {"audit", "--aws", "--check"}, 1, "Audit could not read the root users"},
  };
  for (const auto& c : cases) {
    AwsSim sim({.dataJson = kOrganization, .extraArgs = {"--features", "none"}});
    VaultSim vault(vaultWith(c.inVault));
    TempHome home;
    ProcessOptions options;
    options.setEnv = sim.environment();
    options.unsetEnv = AwsSim::callerVariables();
    options.timeout = 30s;
    const auto r = runMorvath(vault, home, c.command, options);
    // Both commands begin with audit, so the last argument is what tells the rows apart in a
    // failure message.
    EXPECT_EQ(r.status, c.status) << c.command.back() << r.err;
    EXPECT_THAT(r.err, HasSubstr("has not enabled RootSessions"));
    EXPECT_THAT(r.err, HasSubstr("aws iam enable-organizations-root-sessions"));
    EXPECT_THAT(r.err, HasSubstr("Root users not audited"));
    EXPECT_THAT(r.out + r.err, HasSubstr(c.said));
    // A refusal for single accounts would mean they had been tried; with the feature known to be
    // off, the report has to stop at the Organization.
    EXPECT_THAT(r.out + r.err, Not(HasSubstr("AssumeRoot refused")));
    EXPECT_EQ(count(sim.requests(), "sts AssumeRoot"), 0u);
  }
}

TEST(RootAccessFeatures, WithoutAnAnswerTheAuditGoesOnAndAssumeRootDecides) {
  // Two refusals and one busy service: none of them says whether the features are on, so the run
  // must not treat them as a feature that is off.
  for (const std::string fault :
       {"error:AccessDenied", "error:AccountNotManagementOrDelegatedAdministratorException", "busy"}) {
    AwsSim sim({.dataJson = kOrganization, .extraArgs = {"--fault", "ListOrganizationsFeatures=" + fault}});
    VaultSim vault;
    TempHome home;
    ProcessOptions options;
    options.setEnv = sim.environment();
    options.unsetEnv = AwsSim::callerVariables();
    options.timeout = 60s;
    const auto r = runMorvath(vault, home, {"audit", "--aws"}, options);
    EXPECT_EQ(r.status, 0) << fault << r.err;
    // Said once for the run, although two accounts are audited after it.
    EXPECT_EQ(occurrences(r.err, "Cannot tell whether centralized root access is enabled"), 1u)
        << fault << r.err;
    EXPECT_THAT(r.err, HasSubstr("AssumeRoot decides"));
    // One request for each member. A feature known to be off gives 0 here, so the 2 shows that the
    // audit went on.
    EXPECT_EQ(count(sim.requests(), "sts AssumeRoot"), 2u) << fault;
    // Compares positions instead of using a matcher, so a failure prints two numbers and not the
    // text that holds the key.
    EXPECT_EQ((r.out + r.err).find(sim.secretKey()), std::string::npos);
  }
}

}  // namespace
}  // namespace morvath::test

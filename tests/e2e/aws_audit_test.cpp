// audit --aws of the real binary against the stand-in vault and the stand-in
// AWS, which checks every request's signature.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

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

using members::number;
using members::pair;

json virtualMfa(int n) { return json::array({members::virtualMfa(n)}); }

// Each finding once, with clean accounts around them. Account 5 is only in
// the vault; account 3 only in AWS. Accounts carry State only, as
// Organizations answers since Status was retired; with small IAM pages,
// account 2's virtual device and account 8's active key are on a later page.
struct Organization {
  // Both are JSON text: the first is the data for VaultSim, the second for AwsSim. They describe
  // the same accounts and must be changed together.
  std::string vault;
  std::string aws;
};
Organization twelveAccounts() {
  json records = json::array();
  for (int n : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})
    for (auto& record : pair(n)) records.push_back(record);
  json accounts = json::array();
  const auto member = [&](int n, json extra) {
    json account = {
        {"id", number(n)}, {"name", "Member " + std::to_string(n)}, {"mfaDevices", virtualMfa(n)}};
    account.update(extra);
    accounts.push_back(account);
  };
  member(1, json::object());
  member(2, {{"mfaDevices", {"GAHT11111111", "GAHT22222222", virtualMfa(2)[0]}}});
  member(3, json::object());
  member(4, {{"rootPassword", false}});
  member(6, {{"state", "SUSPENDED"}});
  member(7, {{"state", "PENDING_CLOSURE"}});
  member(
      8,
      {{"accessKeys",
        {{{"id", "AKIAROOTOLD8"}, {"status", "Inactive"}}, {{"id", "AKIAROOTKEY8"}, {"status", "Active"}}}}});
  member(9, {{"signingCertificates", {{{"id", "CERTROOT9"}, {"status", "Inactive"}}}}});
  member(10, {{"mfaDevices", json::array()}});
  member(11, {{"mfaDevices", {"GAHT12345678"}}});
  member(12, {{"refuseAssumeRoot", "AccessDenied"}});
  member(13, {{"state", "CLOSED"}});
  member(14, {{"state", "PENDING_ACTIVATION"}});
  return {json{{"accounts", records}}.dump(),
          json{{"managementAccount", "999999999999"}, {"accounts", accounts}}.dump()};
}

// The finding lines of each report, by account number.
std::map<std::string, std::vector<std::string>> reports(const std::string& text) {
  // Text before the first heading is dropped, and so are empty lines. A heading alone still makes
  // an entry, and a second report for the same number would add its lines to the first, so a
  // comparison with the expected map catches both.
  std::map<std::string, std::vector<std::string>> found;
  // Adding entries to a std::map doesn't move the existing ones, so the pointer stays valid until
  // the next heading replaces it.
  std::vector<std::string>* current = nullptr;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    constexpr std::string_view heading = "Audit report for AWS account ";
    if (line.starts_with(heading)) {
      current = &found[line.substr(heading.size())];
    } else if (current != nullptr && !line.empty()) {
      current->push_back(line);
    }
  }
  return found;
}

VaultSimOptions vaultOptions(std::string data) {
  VaultSimOptions options;
  options.dataJson = std::move(data);
  return options;
}

class AwsAudit : public testing::Test {
 protected:
  ProcessResult morvath(const AwsSim& sim, const std::vector<std::string>& args,
                        std::map<std::string, std::string> env = {}) {
    ProcessOptions options;
    options.setEnv = sim.environment();
    for (auto& [name, value] : env) options.setEnv[name] = value;
    options.unsetEnv = AwsSim::callerVariables();
    return runMorvath(vault, home, args, options);
  }

  // Members are initialized in the order they are declared, so this one must stay ahead of
  // `vault`, which reads it.
  Organization organization = twelveAccounts();
  VaultSim vault{vaultOptions(organization.vault)};
  TempHome home;
};

TEST_F(AwsAudit, ReportsEveryFindingOnceInTextAndJson) {
  AwsSim sim({.dataJson = organization.aws, .extraArgs = {"--page-size", "5", "--iam-page-size", "1"}});
  const auto text = morvath(sim, {"audit", "--aws", "--check", "--debug"});
  EXPECT_EQ(text.status, 1);
  EXPECT_THAT(text.err, HasSubstr("Audit found issues in 11 of 15 AWS accounts"));
  using Lines = std::vector<std::string>;
  const std::map<std::string, Lines> expected = {
      {number(1), {"  No issues found."}},
      {number(2), {"  No issues found."}},
      {number(3), {"  root credentials not in the vault: AWS has a root password"}},
      {number(4), {"  stale: AWS has no root password"}},
      {number(5), {"  stale: not in the AWS Organization"}},
      {number(6), {"  stale: the account is SUSPENDED"}},
      {number(7), {"  stale: the account is PENDING_CLOSURE"}},
      {number(8), {"  root access key AKIAROOTOLD8 (Inactive)", "  root access key AKIAROOTKEY8 (Active)"}},
      {number(9), {"  root signing certificate CERTROOT9 (Inactive)"}},
      // No MFA device at all is also no virtual one for the vault's secret.
      {number(10),
       {"  root password without any MFA device",
        "  vault MFA secret while AWS lists no virtual MFA device"}},
      {number(11), {"  vault MFA secret while AWS lists no virtual MFA device"}},
      {number(12),
       {"  AssumeRoot refused (AccessDenied): Centralized root access is not enabled for this account"}},
      {number(13), {"  stale: the account is CLOSED"}},
      // An account whose sign-up is not complete is no finding, and not reached.
      {number(14), {"  not audited: the account is PENDING_ACTIVATION", "  No issues found."}},
      {"999999999999", {"  No issues found."}},
  };
  EXPECT_EQ(reports(text.out), expected);
  // Only the nine active member accounts are reached with AssumeRoot.
  int assumed = 0;
  for (const auto& line : sim.requests()) assumed += line.starts_with("sts AssumeRoot") ? 1 : 0;
  EXPECT_EQ(assumed, 9);
  for (const auto& output : {text.out, text.err}) {
    EXPECT_THAT(output, Not(HasSubstr(sim.secretKey())));
    EXPECT_THAT(output, Not(HasSubstr(vault.password())));
  }

  const auto document = morvath(sim, {"audit", "--aws", "-o", "json"});
  ASSERT_EQ(document.status, 0) << document.err;
  std::map<std::string, json> byNumber;
  for (auto& report : json::parse(document.out)) byNumber[report["accountNumber"]] = report;
  ASSERT_EQ(byNumber.size(), 15u);
  EXPECT_EQ(byNumber[number(14)]["issues"], json::array());
  EXPECT_EQ(byNumber[number(14)]["aws"]["state"], "PENDING_ACTIVATION");
  EXPECT_EQ(byNumber[number(13)]["aws"]["stale"], "the account is CLOSED");
  EXPECT_EQ(byNumber[number(1)]["issues"], json::array());
  EXPECT_EQ(byNumber[number(1)]["aws"]["rootPassword"], true);
  EXPECT_EQ(byNumber[number(3)]["aws"]["rootCredentialsNotInVault"], true);
  EXPECT_EQ(byNumber[number(4)]["aws"]["stale"], "AWS has no root password");
  EXPECT_EQ(byNumber[number(5)]["aws"]["inOrganization"], false);
  EXPECT_EQ(byNumber[number(5)]["aws"]["rootPassword"], nullptr);
  EXPECT_EQ(byNumber[number(6)]["aws"]["stale"], "the account is SUSPENDED");
  EXPECT_EQ(
      byNumber[number(8)]["aws"]["rootAccessKeys"],
      json::parse(R"([{"id":"AKIAROOTOLD8","status":"Inactive"},{"id":"AKIAROOTKEY8","status":"Active"}])"));
  EXPECT_EQ(byNumber[number(9)]["aws"]["rootSigningCertificates"],
            json::parse(R"([{"id":"CERTROOT9","status":"Inactive"}])"));
  EXPECT_EQ(byNumber[number(10)]["aws"]["rootPasswordWithoutMfa"], true);
  EXPECT_EQ(byNumber[number(11)]["aws"]["vaultMfaWithoutVirtualDevice"], true);
  EXPECT_EQ(byNumber[number(12)]["aws"]["assumeRootRefused"], "AccessDenied");
  EXPECT_EQ(byNumber[number(11)]["issues"],
            json::array({"vault MFA secret while AWS lists no virtual MFA device"}));
}

TEST_F(AwsAudit, WrongSecretKeyIsRefusedAndSaidSo) {
  AwsSim sim({.dataJson = organization.aws});
  std::string wrong = sim.secretKey();
  // Swapping the last character gives a key of the same length that is sure to differ, whatever
  // the real one ends in.
  wrong.back() = wrong.back() == 'A' ? 'B' : 'A';
  const auto r = morvath(sim, {"audit", "--aws", "--debug"}, {{"AWS_SECRET_ACCESS_KEY", wrong}});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("The AWS credentials were refused"));
  EXPECT_THAT(r.out, Not(HasSubstr("Audit report")));
  const auto log = sim.requests();
  // An empty log would pass the loop below without a check. It must show that the key was tried
  // and that every request was turned down with 403.
  ASSERT_FALSE(log.empty());
  for (const auto& line : log) EXPECT_THAT(line, HasSubstr("-> 403"));
  for (const auto& output : {r.out, r.err}) {
    EXPECT_THAT(output, Not(HasSubstr(wrong)));
    EXPECT_THAT(output, Not(HasSubstr(sim.secretKey())));
  }
}

TEST_F(AwsAudit, BusyAwsIsWaitedOutOrEndsTheRun) {
  // Organizations names a throttle's type in any of its forms; each is waited out.
  for (const char* form : {"type", "header", "code", "uri"}) {
    AwsSim busy({.dataJson = organization.aws,
                 .extraArgs = {"--throttle", "2", "--fail", "2", "--json-error-form", form}});
    const auto r = morvath(busy, {"audit", "--aws", "--aws-parallel", "2", "-s", number(9)});
    ASSERT_EQ(r.status, 0) << form << ": " << r.err;
    EXPECT_EQ(reports(r.out), (std::map<std::string, std::vector<std::string>>{
                                  {number(9), {"  root signing certificate CERTROOT9 (Inactive)"}}}))
        << form;
  }

  // AWS failing until the last try is no verdict to report, however far the
  // audit got: the run ends.
  const std::vector<std::vector<std::string>> faults = {{"--fail-assumeroot"}, {"--fail", "1000"}};
  for (const auto& fault : faults) {
    AwsSim failing({.dataJson = organization.aws, .extraArgs = fault});
    const auto failed = morvath(failing, {"audit", "--aws", "-s", number(8)});
    EXPECT_EQ(failed.status, 1) << fault[0];
    EXPECT_THAT(failed.err,
                HasSubstr("AWS was still busy after 5 tries of " +
                          std::string(fault[0] == "--fail" ? "Organizations DescribeOrganization"
                                                           : "STS AssumeRoot for account " + number(8))))
        << fault[0];
    EXPECT_THAT(failed.out, Not(HasSubstr("Audit report"))) << fault[0];
  }
}

// The older answers that still carry only Status are read as well; a listing
// that loops ends the run with what went wrong and where, never "no answer".
TEST_F(AwsAudit, OlderShapesAndBrokenListings) {
  AwsSim older({.dataJson = organization.aws, .extraArgs = {"--account-shape", "status"}});
  const auto r = morvath(older, {"audit", "--aws"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto found = reports(r.out);
  EXPECT_EQ(found.at(number(6)), std::vector<std::string>{"  stale: the account is SUSPENDED"});
  EXPECT_EQ(found.at(number(13)), std::vector<std::string>{"  stale: the account is SUSPENDED"});
  EXPECT_EQ(found.at(number(12)).size(), 1u);

  AwsSim looping({.dataJson = organization.aws, .extraArgs = {"--token-loop", "--page-size", "4"}});
  const auto loop = morvath(looping, {"audit", "--aws", "--debug"});
  EXPECT_EQ(loop.status, 1);
  EXPECT_THAT(loop.err, HasSubstr("Organizations ListAccounts: page 3 names a NextToken it sent before"));
  EXPECT_THAT(loop.err, Not(HasSubstr("no answer")));
  EXPECT_THAT(loop.out, Not(HasSubstr("Audit report")));

  // An account id that is no account number is never assumed nor reported.
  AwsSim hostile({.dataJson = R"({"accounts":[{"id":"111111111111"},{"id":"../../x"}]})"});
  const auto refused = morvath(hostile, {"audit", "--aws"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err,
              HasSubstr("Organizations ListAccounts: AWS answered something that is not a list of "
                        "the Organization's accounts (an account Id that is not 12 digits)"));
  EXPECT_THAT(refused.err, Not(HasSubstr("no answer")));
  EXPECT_THAT(refused.out, Not(HasSubstr("Audit report")));
  for (const auto& line : hostile.requests()) EXPECT_THAT(line, Not(HasSubstr("AssumeRoot")));
}

// A listing of fresh accounts and fresh NextTokens without end (pages near
// the 1 MiB an answer may hold) ends at the listing's bound, in bounded memory.
TEST_F(AwsAudit, EndlessListingEndsAtItsBoundInBoundedMemory) {
  // Many accounts a page, or few accounts on pages of nearly 1 MiB: each
  // reaches its own bound.
  const struct {
    std::vector<std::string> args;
    const char* bound;
  } cases[] = {
      {{"--endless", "3500"}, "more than 100000 accounts"},
      {{"--endless", "10", "--padding", "1000000"}, "more than 64 MiB of answers"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    AwsSim endless({.generate = 0, .extraArgs = args});
    const auto r = morvath(endless, {"audit", "--aws"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("Organizations ListAccounts: " + std::string(c.bound) +
                                 "; the listing was not followed further"));
    EXPECT_THAT(r.out, Not(HasSubstr("Audit report")));
    // 100 MiB beside the 64 MiB the listing's answers may hold in all. Shadow
    // memory and the quarantine of freed blocks make a sanitized run's
    // resident size no measure of what the program holds.
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(r.peakRssKiB, (100 + 64) * 1024) << c.bound;
#endif
    std::printf("endless listing, %s: peak RSS %ld KiB after %zu pages\n", c.bound, r.peakRssKiB,
                endless.requests().size());
  }
}

// A stand-in for the AWS CLI that hands out the stand-in's key for the
// profile "audit" only, and fails when any secret of the caller's reaches it.
constexpr const char* kAwsCli = R"(#!/bin/sh
if [ "$*" = "configure export-credentials --profile hostile --format process" ]; then
  printf '{"Version":1,"AccessKeyId":"%s","SecretAccessKey":"%s","SessionToken":"t\\r\\nX-Injected: 1"}\n' \
    "$STANDIN_KEY_ID" "$STANDIN_SECRET"
  exit 0
fi
[ "$*" = "configure export-credentials --profile audit --format process" ] || {
  echo "Loading the profile $4" >&2
  echo "Error when retrieving token from sso: Token has expired and refresh failed" >&2
  exit 255; }
if [ -n "${AWS_SECRET_ACCESS_KEY-}" ] || [ -n "${AWS_SESSION_TOKEN-}" ] || [ -n "${PASSWORD-}" ]; then exit 3; fi
printf '{"Version":1,"AccessKeyId":"%s","SecretAccessKey":"%s","Expiration":"2030-01-01T00:00:00Z"}\n' \
  "$STANDIN_KEY_ID" "$STANDIN_SECRET"
)";

TEST_F(AwsAudit, ProfileCredentialsComeFromTheAwsCli) {
  AwsSim sim({.dataJson = organization.aws, .extraArgs = {"--latency", "20"}});
  TempDir bin("aws-cli");
  const auto script = bin.writeFile("aws", kAwsCli);
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // The environment's own key is wrong: only the profile's may be used.
  const std::map<std::string, std::string> env = {{"PATH", bin.path().string() + ":/usr/bin:/bin"},
                                                  {"AWS_SECRET_ACCESS_KEY", "wrong-secret"},
                                                  {"STANDIN_KEY_ID", sim.accessKeyId()},
                                                  {"STANDIN_SECRET", sim.secretKey()}};
  const auto r =
      morvath(sim, {"audit", "--aws-profile", "audit", "--aws-parallel", "8", "-s", number(11)}, env);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(reports(r.out), (std::map<std::string, std::vector<std::string>>{
                                {number(11), {"  vault MFA secret while AWS lists no virtual MFA device"}}}));
  EXPECT_THAT(r.err, Not(HasSubstr(sim.secretKey())));

  const auto missing = morvath(sim, {"audit", "--aws-profile", "other"}, env);
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("the AWS CLI gave no credentials for the profile other"));
  // What the AWS CLI said tells the operator what to do next.
  EXPECT_THAT(missing.err,
              HasSubstr("aws: Error when retrieving token from sso: Token has expired and refresh failed"));
  EXPECT_THAT(missing.err, HasSubstr("status 255"));

  // Credentials that would add a header of their own are refused before any request.
  const std::size_t before = sim.requests().size();
  const auto hostile = morvath(sim, {"audit", "--aws-profile", "hostile"}, env);
  EXPECT_EQ(hostile.status, 1);
  EXPECT_THAT(hostile.err,
              HasSubstr("the AWS CLI's credentials holds a session token that cannot go into a request"));
  EXPECT_THAT(hostile.err, Not(HasSubstr(sim.secretKey())));
  EXPECT_EQ(sim.requests().size(), before);
}

TEST_F(AwsAudit, SettingsThatCannotWorkEndBeforeAnyRequest) {
  AwsSim sim({.dataJson = organization.aws});
  const auto plain = morvath(sim, {"audit", "--aws"}, {{"AWS_ENDPOINT_URL", "http://127.0.0.1:9"}});
  EXPECT_EQ(plain.status, 1);
  EXPECT_THAT(plain.err, HasSubstr("AWS_ENDPOINT_URL must be an https:// address"));
  // Zero is just below the allowed range of 1 to 32.
  const auto parallel = morvath(sim, {"audit", "--aws", "--aws-parallel", "0"});
  EXPECT_EQ(parallel.status, 1);
  EXPECT_THAT(parallel.err, HasSubstr("--aws-parallel must be a whole number from 1 to 32"));
  // An empty key id counts as no credentials at all, and is not sent to AWS to be refused there.
  const auto none = morvath(sim, {"audit", "--aws"}, {{"AWS_ACCESS_KEY_ID", ""}});
  EXPECT_EQ(none.status, 1);
  EXPECT_THAT(none.err, HasSubstr("no AWS credentials"));
  // Checked once after the three runs: none of them may have sent AWS a single request.
  EXPECT_TRUE(sim.requests().empty());
}

}  // namespace
}  // namespace morvath::test

// The client against the stand-in, which checks every request's signature.
#include "aws/client.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "support/awssim.hpp"
#include "support/vaultsim.hpp"

namespace morvath::aws {
namespace {

const char* kOrganization = R"({"managementAccount":"999999999999","accounts":[
  {"id":"111111111111","name":"Clean","mfaDevices":["arn:aws:iam::111111111111:mfa/root"]},
  {"id":"222222222222","rootPassword":false,"accessKeys":[{"id":"AKIAROOT2","status":"Inactive"}],
   "signingCertificates":[{"id":"CERT2"}]},
  {"id":"333333333333","refuseAssumeRoot":"AccessDenied"},
  {"id":"444444444444","status":"SUSPENDED"},
  {"id":"555555555555","mfaDevices":["GAHT1","GAHT2","arn:aws:iam::555555555555:mfa/root"],
   "accessKeys":[{"id":"AKIAROOT5A"},{"id":"AKIAROOT5B","status":"Inactive"}],
   "signingCertificates":[{"id":"CERT5A"},{"id":"CERT5B"},{"id":"CERT5C"}]},
  {"id":"666666666666"},{"id":"777777777777"}]})";

AwsSettings settingsFor(const test::AwsSim& sim) {
  AwsSettings settings;
  settings.region = "eu-west-1";
  settings.endpoint = sim.url();
  settings.caBundle = sim.caFile().string();
  settings.http.timeout = std::chrono::seconds(10);
  return settings;
}

AwsCredentials credentialsOf(const test::AwsSim& sim, std::string_view secret) {
  return {sim.accessKeyId(), Secret(secret), Secret()};
}

TEST(AwsClient, ReadsTheOrganizationAndRootUsers) {
  test::AwsSim sim({.dataJson = kOrganization, .extraArgs = {"--page-size", "3"}});
  AwsClient client(settingsFor(sim));
  const AwsCredentials caller = credentialsOf(sim, sim.secretKey());

  auto management = client.managementAccount(caller);
  ASSERT_TRUE(management.ok()) << describe(management.error());
  EXPECT_EQ(management.value(), "999999999999");
  auto accounts = client.listAccounts(caller);
  ASSERT_TRUE(accounts.ok()) << describe(accounts.error());
  ASSERT_EQ(accounts.value().size(), 8u);  // the management account too, over three pages
  EXPECT_EQ(accounts.value()[4].state, "SUSPENDED");

  auto root = client.assumeRoot(caller, "222222222222");
  ASSERT_TRUE(root.ok()) << describe(root.error());
  auto facts = client.rootFacts(root.value(), "222222222222");
  ASSERT_TRUE(facts.ok()) << describe(facts.error());
  EXPECT_FALSE(facts.value().password);
  EXPECT_TRUE(facts.value().mfaSerialNumbers.empty());
  ASSERT_EQ(facts.value().accessKeys.size(), 1u);
  EXPECT_EQ(facts.value().accessKeys[0].status, "Inactive");
  ASSERT_EQ(facts.value().signingCertificates.size(), 1u);
  EXPECT_EQ(facts.value().signingCertificates[0].id, "CERT2");

  auto clean = client.assumeRoot(caller, "111111111111");
  ASSERT_TRUE(clean.ok());
  auto cleanFacts = client.rootFacts(clean.value(), "111111111111");
  ASSERT_TRUE(cleanFacts.ok());
  EXPECT_TRUE(cleanFacts.value().password);
  EXPECT_EQ(cleanFacts.value().mfaSerialNumbers.size(), 1u);

  auto refused = client.assumeRoot(caller, "333333333333");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, "AccessDenied");
  EXPECT_EQ(refused.error().kind, Error::Kind::Refused);
}

// Each root session can do only its task: one asked for under the wrong
// policy would read or delete what its caller never meant to.
TEST(AwsClient, ARootSessionHoldsTheTaskPolicyItWasAskedFor) {
  test::AwsSim sim({.dataJson = kOrganization});
  AwsClient client(settingsFor(sim));
  const AwsCredentials caller = credentialsOf(sim, sim.secretKey());
  struct Case {
    std::string_view policy;
    bool lists;
    bool deletes;
  };
  // The deleting session comes last: it removes account 111111111111's password.
  const Case cases[] = {{kAuditRootPolicy, true, false},
                        {kCreatePasswordPolicy, false, false},
                        {kDeleteRootPolicy, true, true}};
  for (const Case& c : cases) {
    auto root = client.assumeRoot(caller, "111111111111", c.policy);
    ASSERT_TRUE(root.ok()) << c.policy << ": " << describe(root.error());
    auto listed = client.call(Service::Iam, root.value(), "ListMFADevices",
                              "Action=ListMFADevices&Version=2010-05-08", "111111111111");
    EXPECT_EQ(listed.ok(), c.lists) << c.policy;
    auto deleted = client.call(Service::Iam, root.value(), "DeleteLoginProfile",
                               "Action=DeleteLoginProfile&Version=2010-05-08", "111111111111",
                               http::Delivery::OnceChanges);
    EXPECT_EQ(deleted.ok(), c.deletes) << c.policy;
    if (!deleted.ok()) {
      EXPECT_EQ(deleted.error().code, "AccessDenied") << c.policy;
    }
  }
}

TEST(AwsClient, WrongSecretOrSessionIsRefusedAsAwsDoes) {
  test::AwsSim sim({.dataJson = kOrganization});
  AwsClient client(settingsFor(sim));
  std::string wrong = sim.secretKey();
  wrong[3] = wrong[3] == 'x' ? 'y' : 'x';
  auto listed = client.listAccounts(credentialsOf(sim, wrong));
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error().kind, Error::Kind::Logon);
  EXPECT_EQ(listed.error().code, "InvalidSignatureException");
  EXPECT_NE(lastLine(listed.error()).find("AWS credentials were refused"), std::string::npos);
  auto assumed = client.assumeRoot(credentialsOf(sim, wrong), "111111111111");
  ASSERT_FALSE(assumed.ok());
  EXPECT_EQ(assumed.error().code, "SignatureDoesNotMatch");

  // Root credentials with another session's token are not taken.
  auto root = client.assumeRoot(credentialsOf(sim, sim.secretKey()), "111111111111");
  ASSERT_TRUE(root.ok());
  AwsCredentials forged{root.value().accessKeyId, Secret(root.value().secretAccessKey.view()),
                        Secret(std::string_view("other"))};
  auto facts = client.rootFacts(forged, "111111111111");
  ASSERT_FALSE(facts.ok());
  EXPECT_EQ(facts.error().code, "InvalidClientTokenId");
  EXPECT_EQ(client.requestsSent(), 4);  // none of the refusals was tried again
}

TEST(AwsClient, ThrottlingAndServerErrorsAreRetriedWithBackoff) {
  test::AwsSim sim({.dataJson = kOrganization, .extraArgs = {"--throttle", "2", "--fail", "1"}});
  AwsClient client(settingsFor(sim));
  auto accounts = client.listAccounts(credentialsOf(sim, sim.secretKey()));
  ASSERT_TRUE(accounts.ok()) << describe(accounts.error());
  EXPECT_EQ(client.requestsSent(), 4);
  const auto log = sim.requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_NE(log[0].find("TooManyRequestsException"), std::string::npos);
  EXPECT_NE(log[2].find("503"), std::string::npos);

  test::AwsSim busy({.dataJson = kOrganization, .extraArgs = {"--fail", "100"}});
  AwsClient gaveUp(settingsFor(busy));
  auto failed = gaveUp.listAccounts(credentialsOf(busy, busy.secretKey()));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().status, 503);
  EXPECT_EQ(gaveUp.requestsSent(), kMostTries);
}

// IAM pages its lists and may hold back items even when more exist: a
// device, key or certificate on a later page is still seen.
TEST(AwsClient, EveryPageOfTheIamListsIsRead) {
  for (const char* size : {"1", "2", "100"}) {
    test::AwsSim sim({.dataJson = kOrganization, .extraArgs = {"--iam-page-size", size}});
    AwsClient client(settingsFor(sim));
    auto root = client.assumeRoot(credentialsOf(sim, sim.secretKey()), "555555555555");
    ASSERT_TRUE(root.ok()) << describe(root.error());
    auto facts = client.rootFacts(root.value(), "555555555555");
    ASSERT_TRUE(facts.ok()) << describe(facts.error());
    EXPECT_EQ(facts.value().mfaSerialNumbers,
              (std::vector<std::string>{"GAHT1", "GAHT2", "arn:aws:iam::555555555555:mfa/root"}))
        << size;
    ASSERT_EQ(facts.value().accessKeys.size(), 2u) << size;
    EXPECT_EQ(facts.value().accessKeys[1].status, "Inactive");
    EXPECT_EQ(facts.value().signingCertificates.size(), 3u) << size;
  }
}

// Each form in which Organizations may name a JSON error's type is read: a
// throttle is waited out, a refusal names its code.
TEST(AwsClient, JsonErrorTypesInEveryForm) {
  for (const char* form : {"type", "header", "code", "uri"}) {
    test::AwsSim sim(
        {.dataJson = kOrganization, .extraArgs = {"--json-error-form", form, "--throttle", "1"}});
    AwsClient client(settingsFor(sim));
    auto accounts = client.listAccounts(credentialsOf(sim, sim.secretKey()));
    ASSERT_TRUE(accounts.ok()) << form << ": " << describe(accounts.error());
    EXPECT_EQ(client.requestsSent(), 2) << form;
    std::string wrong = sim.secretKey();
    wrong[0] = wrong[0] == 'x' ? 'y' : 'x';
    auto refused = client.managementAccount(credentialsOf(sim, wrong));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, "InvalidSignatureException") << form;
    EXPECT_EQ(refused.error().kind, Error::Kind::Logon) << form;
  }
}

// An endless listing and a looping one end with the bound they reached, not
// with the memory of the machine.
TEST(AwsClient, ListingsAreBoundedAndLoopsSeen) {
  test::AwsSim loop({.dataJson = kOrganization, .extraArgs = {"--token-loop", "--page-size", "3"}});
  AwsClient client(settingsFor(loop));
  auto looped = client.listAccounts(credentialsOf(loop, loop.secretKey()));
  ASSERT_FALSE(looped.ok());
  EXPECT_EQ(looped.error().kind, Error::Kind::Answer);
  EXPECT_EQ(
      lastLine(looped.error()),
      "Organizations ListAccounts: page 3 names a NextToken it sent before: the listing loops; the listing "
      "was not followed further");
  EXPECT_EQ(client.requestsSent(), 3);

  test::AwsSim endless({.generate = 0, .extraArgs = {"--endless", "2000"}});
  AwsClient patient(settingsFor(endless));
  auto unbounded = patient.listAccounts(credentialsOf(endless, endless.secretKey()));
  ASSERT_FALSE(unbounded.ok());
  EXPECT_NE(lastLine(unbounded.error()).find("Organizations ListAccounts: more than"), std::string::npos)
      << lastLine(unbounded.error());
  EXPECT_NE(lastLine(unbounded.error()).find("the listing was not followed further"), std::string::npos);
}

// In GovCloud the task policy is the partition's own and requests are signed
// for its regions.
TEST(AwsClient, APartitionsRequestsAreItsOwn) {
  test::AwsSim sim({.dataJson = kOrganization});
  AwsSettings settings = settingsFor(sim);
  settings.region = "us-gov-east-1";
  AwsClient client(settings);
  auto root = client.assumeRoot(credentialsOf(sim, sim.secretKey()), "111111111111");
  ASSERT_TRUE(root.ok()) << describe(root.error());
  EXPECT_TRUE(client.rootFacts(root.value(), "111111111111").ok());
}

TEST(AwsClient, PlainHttpIsNeverUsed) {
  AwsSettings settings;
  settings.endpoint = "http://127.0.0.1:9";
  AwsClient client(settings);
  auto listed = client.listAccounts({"AKIA", Secret(std::string_view("s")), Secret()});
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error().kind, Error::Kind::Setting);
  EXPECT_EQ(client.requestsSent(), 0);
}

// A write is never repeated once it was sent and got no answer: a peer that
// reads the request and closes the connection (here the stand-in vault with
// a fault, as a bare HTTPS peer) leaves its outcome unknown. The connection
// is a reused one, where libcurl would send the request again on its own.
TEST(AwsClient, AWriteThatGotNoAnswerIsNotSentAgainAndItsOutcomeIsUnknown) {
  for (const http::Delivery delivery : {http::Delivery::OnceChanges, http::Delivery::Repeatable}) {
    test::VaultSimOptions options;
    options.extraArgs = {"--fault", "POST:/=close@1"};
    test::VaultSim peer(options);
    AwsSettings settings;
    settings.endpoint = peer.url();
    settings.caBundle = peer.caFile().string();
    settings.http.timeout = std::chrono::seconds(5);
    AwsClient client(settings);
    const AwsCredentials caller{"AKIAEXAMPLE", Secret(std::string_view("secret")), Secret()};
    auto first = client.call(Service::Organizations, caller, "DescribeOrganization", "{}", {}, delivery);
    ASSERT_FALSE(first.ok());
    EXPECT_NE(first.error().status, 0)
        << "the first request is answered (not found): the connection stays open";
    auto dropped = client.call(Service::Organizations, caller, "DeleteLoginProfile", "{}", {}, delivery);
    ASSERT_FALSE(dropped.ok());
    EXPECT_EQ(dropped.error().kind, Error::Kind::Transport) << describe(dropped.error());
    const bool write = delivery == http::Delivery::OnceChanges;
    EXPECT_EQ(dropped.error().outcomeUnknown, write);
    EXPECT_EQ(lastLine(dropped.error()).find("AWS may or may not have applied it") != std::string::npos,
              write)
        << lastLine(dropped.error());
    EXPECT_EQ(client.requestsSent(), 2);
    EXPECT_EQ(peer.requests().size(), 2u) << "the dropped request reached the peer once";
  }
}

// Throttling answers are not applied by AWS: a write waits them out and goes
// again. A failing AWS (5xx) may have applied it: it is not repeated.
TEST(AwsClient, AThrottledWriteIsSentAgainAndAFailedOneIsNot) {
  test::AwsSim sim({.dataJson = kOrganization, .extraArgs = {"--throttle", "2", "--fail", "1"}});
  AwsClient client(settingsFor(sim));
  const AwsCredentials caller = credentialsOf(sim, sim.secretKey());
  auto failed = client.call(Service::Organizations, caller, "DescribeOrganization", "{}", {},
                            http::Delivery::OnceChanges);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().status, 503);
  EXPECT_TRUE(failed.error().outcomeUnknown);
  EXPECT_EQ(client.requestsSent(), 3) << "two throttled tries, then the failed one";
  auto next = client.call(Service::Organizations, caller, "DescribeOrganization", "{}", {},
                          http::Delivery::OnceChanges);
  ASSERT_TRUE(next.ok()) << describe(next.error());
  EXPECT_EQ(sim.requests().size(), 4u);
}

// The timeout means what the vault's does: connecting or no progress for so long.
TEST(AwsClient, AnAnswerThatDoesNotComeEndsAfterTheTimeout) {
  test::AwsSim sim({.dataJson = kOrganization, .extraArgs = {"--latency", "4000"}});
  AwsSettings settings = settingsFor(sim);
  settings.http.timeout = std::chrono::seconds(1);
  AwsClient client(settings);
  const auto started = std::chrono::steady_clock::now();
  auto listed = client.listAccounts(credentialsOf(sim, sim.secretKey()));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error().kind, Error::Kind::Timeout);
  EXPECT_NE(describe(listed.error()).find("AWS did not answer within 1 seconds"), std::string::npos)
      << describe(listed.error());
  EXPECT_LT(took, std::chrono::milliseconds(2500));
  EXPECT_EQ(client.requestsSent(), 1);
}

}  // namespace
}  // namespace morvath::aws

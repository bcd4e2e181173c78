// seal of the real binary against the stand-in vault and the stand-in AWS,
// which enforces the root task policies and logs every request.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "support/awssim.hpp"
#include "support/process.hpp"
#include "support/results_file.hpp"
#include "support/temp_home.hpp"
#include "support/terminal_process.hpp"
#include "support/vault_record.hpp"
#include "support/vaultsim.hpp"

namespace morvath::test {
namespace {

using nlohmann::json;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
using namespace std::chrono_literals;

using members::number;
using members::virtualMfa;

// One account of each kind: 1 a password and a virtual device; 2 a key
// never used, a certificate, a hardware token and a password; 3 a key used
// three days ago; 4 nothing left (its pair is marked by the seal); 5
// suspended; 6 AssumeRoot refused; 7 AWS only, with a password.
struct Organization {
  // The records as JSON text, in the form VaultSim takes them.
  std::string vault;
  // The management account and its members as JSON text for AwsSim.
  std::string aws;
};
Organization organization() {
  json records = json::array();
  // Stops at 6, so account 7 exists at AWS without a pair in the vault: it can be sealed, but
  // there is no record to mark.
  for (int n : {1, 2, 3, 4, 5, 6})
    for (auto& record : members::pair(n)) records.push_back(record);
  json accounts = json::array();
  // Lays the extra members over the number and name. What a call leaves out is up to the simulated
  // AWS: account 7 adds nothing and is still planned with a password, so a password is there
  // unless rootPassword says false.
  const auto member = [&](int n, json extra) {
    json account = {{"id", number(n)}, {"name", "Member " + std::to_string(n)}};
    account.update(extra);
    accounts.push_back(account);
  };
  member(1, {{"mfaDevices", {virtualMfa(1)}}});
  // The key has no lastUsedDaysAgo, which the plan shows as never used. The device is a serial
  // number and not an ARN, which the plan takes as hardware.
  member(2, {{"accessKeys", {{{"id", "AKIAROOTNEVER2"}, {"status", "Inactive"}}}},
             {"signingCertificates", {{{"id", "CERTROOT2"}, {"status", "Active"}}}},
             {"mfaDevices", {"GAHT22222222"}}});
  // The recent use makes the plan invalid until --include-used-keys is given, so the tests that
  // apply a plan to all accounts pass that option.
  member(3, {{"accessKeys",
              {{{"id", "AKIAROOTUSED3"}, {"status", "Active"}, {"lastUsedDaysAgo", 3}, {"service", "s3"}}}},
             {"mfaDevices", {virtualMfa(3)}}});
  member(4, {{"rootPassword", false}});
  member(5, {{"state", "SUSPENDED"}});
  member(6, {{"refuseAssumeRoot", "AccessDenied"}});
  member(7, json::object());
  // The management account is not in the accounts list, yet the plan counts it: seven members and
  // one make the 8 accounts in the expected texts.
  return {json{{"accounts", records}}.dump(),
          json{{"managementAccount", "999999999999"}, {"accounts", accounts}}.dump()};
}

VaultSimOptions vaultOptions(std::string data) {
  VaultSimOptions options;
  options.dataJson = std::move(data);
  // Both platforms define the seal's mark, as the operator sets them up.
  options.extraArgs = {"--platform-property", "Halvorn-AWSWebConsole:RootSealed", "--platform-property",
                       "Halvorn-AWS-MFA:RootSealed"};
  return options;
}

// The plan's action and reason of each account, from its text lines.
std::map<std::string, std::string> planLines(const std::string& text) {
  std::map<std::string, std::string> found;
  std::istringstream in(text);
  // A plan line is a 12-digit number, a blank and the rest, so "100000000001 Member 1: ..." gives
  // the first 12 characters as key and the text from 13 on as value. The size test comes first
  // because line[12] needs it. The cast matters because isdigit is undefined for negative values,
  // which bytes of UTF-8 text can be. A number seen twice keeps its last line.
  for (std::string line; std::getline(in, line);)
    if (line.size() > 13 && line[12] == ' ' && std::isdigit(static_cast<unsigned char>(line[0])))
      found[line.substr(0, 12)] = line.substr(13);
  return found;
}

// Knows a write by the verb that begins its action, so reads and AssumeRoot do not count. A write
// whose action starts with another verb has to be added here, or the tests that expect no writes
// would pass over it.
bool isWrite(const std::string& line) {
  for (const char* action : {"iam Delete", "iam Deactivate", "iam Create"})
    if (line.starts_with(action)) return true;
  return false;
}

class Seal : public testing::Test {
 protected:
  // Sets the variables of the simulated AWS and removes the caller's, so the credentials of
  // whoever runs the tests do not reach the binary.
  ProcessOptions options(const AwsSim& sim) const {
    ProcessOptions o;
    o.setEnv = sim.environment();
    o.unsetEnv = AwsSim::callerVariables();
    o.timeout = 60s;
    return o;
  }
  ProcessResult morvath(const AwsSim& sim, const std::vector<std::string>& args) {
    return runMorvath(vault, home, args, options(sim));
  }
  // The requests that change something, in the order of the log and with their policy and status
  // still on the line. Callers cut at " policy=" when they need action and account alone.
  std::vector<std::string> writes(const AwsSim& sim) const {
    std::vector<std::string> found;
    for (const auto& line : sim.requests())
      if (isWrite(line)) found.push_back(line);
    return found;
  }
  // Marking a record is one PATCH, so a pair that is marked at the first try adds 2.
  int vaultPatches() const {
    int count = 0;
    for (const auto& line : vault.requests()) count += line.starts_with("PATCH ") ? 1 : 0;
    return count;
  }
  // Passing true also gives the lines that say an account was begun; the test with many workers
  // needs them to see how many accounts were open at once.
  std::vector<json> results(const std::string& name, bool begun = false) const {
    return resultLines(home.path() / name, begun);
  }
  // Looks for the AWS secret key, the vault password and the MFA secret by value, and for the
  // session token by its field name, which would show up if an answer of AWS were printed as it
  // came.
  void expectNoSecret(const AwsSim& sim, const std::vector<std::string>& texts) const {
    for (const auto& text : texts) {
      EXPECT_THAT(text, Not(HasSubstr(sim.secretKey())));
      EXPECT_THAT(text, Not(HasSubstr(vault.password())));
      EXPECT_THAT(text, Not(HasSubstr("JBSWY3DPEHPK3PXP")));
      EXPECT_THAT(text, Not(HasSubstr("SessionToken")));
    }
  }

  // Must stay above vault: members are initialized in the order of their declaration, and the
  // vault's initializer reads org.vault.
  Organization org = organization();
  VaultSim vault{vaultOptions(org.vault)};
  TempHome home;
};

TEST_F(Seal, PlanNamesEachCaseAndNothingChangesWithoutConsent) {
  AwsSim sim({.dataJson = org.aws});
  const auto dry = morvath(sim, {"seal", "--all", "--dry-run"});
  EXPECT_EQ(dry.status, 1);  // account 3's key is in use
  const std::map<std::string, std::string> expected = {
      {"999999999999", "skip: the management account: AssumeRoot does not reach its root user"},
      {number(1), "Member 1: seal: password; MFA device " + virtualMfa(1) + " (virtual)"},
      {number(2),
       "Member 2: seal: access key AKIAROOTNEVER2 (Inactive, never used); signing certificate CERTROOT2 "
       "(Active); password; MFA device GAHT22222222 (hardware: deactivated, not deleted)"},
      {number(4), "Member 4: mark: nothing left at AWS; the vault pair is marked sealed"},
      {number(5), "Member 5: skip: the account is SUSPENDED"},
      {number(7), "Member 7: seal: password"},
  };
  const auto plan = planLines(dry.out);
  // at() throws for an account without a plan line, so a missing line fails the test where
  // operator[] would compare an empty text.
  for (const auto& [account, line] : expected) EXPECT_THAT(plan.at(account), HasSubstr(line)) << account;
  EXPECT_THAT(plan.at(number(3)), HasSubstr("invalid: root access key AKIAROOTUSED3"));
  EXPECT_THAT(plan.at(number(6)), HasSubstr("skip: AssumeRoot refused (AccessDenied)"));
  // To seal are 1, 2 and 7, to mark is 4, to skip are the management account, 5 and 6, and 3 is
  // invalid: 3 + 1 + 3 + 1 = 8.
  EXPECT_THAT(dry.out, HasSubstr("Plan for 8 accounts: 3 to seal, 1 to mark, 3 to skip, 1 invalid"));
  // One invalid account stops the whole plan, including the accounts that could be sealed.
  EXPECT_THAT(dry.err, HasSubstr("1 of 8 accounts are invalid: nothing changed"));

  // With the key taken along, the plan is valid; off a terminal only -y applies it.
  const auto unconfirmed = morvath(sim, {"seal", "--all", "--include-used-keys"});
  EXPECT_EQ(unconfirmed.status, 1);
  EXPECT_THAT(unconfirmed.err, HasSubstr("without a terminal to confirm it on, give -y"));
  EXPECT_THAT(planLines(unconfirmed.out).at(number(3)), HasSubstr("seal: access key AKIAROOTUSED3 (Active"));
  // Selects account 2 alone, so the key in use on account 3 does not matter and the dry run ends
  // with 0.
  const auto asJson = morvath(sim, {"seal", "-s", number(2), "--dry-run", "-o", "json"});
  ASSERT_EQ(asJson.status, 0) << asJson.err;
  const auto document = json::parse(asJson.out);
  ASSERT_EQ(document["plan"].size(), 1u);
  EXPECT_EQ(document["plan"][0]["action"], "seal");
  EXPECT_EQ(document["plan"][0]["credentials"]["accessKeys"][0]["id"], "AKIAROOTNEVER2");

  EXPECT_EQ(writes(sim), std::vector<std::string>{});
  // Reading for a plan must not even open a session that could delete, hence the check of the
  // policy name besides the check for writes.
  for (const auto& line : sim.requests()) EXPECT_THAT(line, Not(HasSubstr("IAMDeleteRootUserCredentials")));
  EXPECT_EQ(vaultPatches(), 0);
  expectNoSecret(sim, {dry.out, dry.err, unconfirmed.out, unconfirmed.err, asJson.out, asJson.err});
}

TEST_F(Seal, ApplyRemovesThePlannedThroughTheDeletePolicyAndAuditShowsTheSeal) {
  // The tests that read sim.state() start the simulator with --console.
  AwsSim sim({.dataJson = org.aws, .extraArgs = {"--console"}});
  const auto r = morvath(sim, {"seal", "--all", "--include-used-keys", "-y", "--results", "results.jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Done are the sealed accounts 1, 2, 3 and 7 and the marked account 4; skipped are the
  // management account, 5 and 6.
  EXPECT_THAT(r.out, HasSubstr("Seal: 5 done, 3 skipped, 0 failed, 0 unknown"));

  // Exactly the planned deletions, each once, each in a delete session.
  std::multiset<std::string> deleted;
  // Cutting the line before its policy leaves action and account, which is how the planned texts
  // are written. A multiset keeps a deletion sent twice as two entries, where a set would hide it.
  for (const auto& line : writes(sim)) {
    EXPECT_THAT(line, HasSubstr("policy=IAMDeleteRootUserCredentials")) << line;
    EXPECT_THAT(line, HasSubstr("-> 200")) << line;
    deleted.insert(line.substr(0, line.find(" policy=")));
  }
  // Twelve requests: three for account 1, four each for 2 and 3, and one for 7. The hardware token
  // of account 2 is deactivated without a DeleteVirtualMFADevice, and account 4 has nothing to
  // delete.
  const std::multiset<std::string> planned = {
      "iam DeleteLoginProfile account=" + number(1),       "iam DeactivateMFADevice account=" + number(1),
      "iam DeleteVirtualMFADevice account=" + number(1),   "iam DeleteAccessKey account=" + number(2),
      "iam DeleteSigningCertificate account=" + number(2), "iam DeleteLoginProfile account=" + number(2),
      "iam DeactivateMFADevice account=" + number(2),      "iam DeleteAccessKey account=" + number(3),
      "iam DeleteLoginProfile account=" + number(3),       "iam DeactivateMFADevice account=" + number(3),
      "iam DeleteVirtualMFADevice account=" + number(3),   "iam DeleteLoginProfile account=" + number(7),
  };
  EXPECT_EQ(deleted, planned);
  for (int n : {1, 2, 3, 7}) {
    const auto state = json::parse(sim.state(number(n)).body)["accounts"][0];
    EXPECT_EQ(state["loginProfile"], false) << n;
    EXPECT_EQ(state["accessKeys"], json::array()) << n;
    EXPECT_EQ(state["signingCertificates"], json::array()) << n;
    // A device may still be listed after the seal, as a deactivated hardware token can be; what
    // counts is that it is no longer assigned to the root user.
    for (const auto& device : state["mfaDevices"]) EXPECT_EQ(device["assigned"], false) << n;
  }
  // Both records of each sealed pair marked; account 7 has none.
  EXPECT_EQ(vaultPatches(), 8);
  std::map<std::string, json> byNumber;
  // A later line replaces an earlier one of the same account, so the size of 8 says that no
  // account is missing from the results.
  for (auto& line : results("results.jsonl")) byNumber[line["accountNumber"]] = line;
  EXPECT_EQ(byNumber.size(), 8u);
  for (int n : {1, 2, 3, 4}) {
    EXPECT_EQ(byNumber[number(n)]["outcome"], "done") << n;
    EXPECT_EQ(byNumber[number(n)]["vault"]["outcome"], "marked") << n;
  }
  EXPECT_EQ(byNumber[number(7)]["vault"]["outcome"], "none");
  EXPECT_EQ(byNumber[number(2)]["removed"]["accessKeys"], json::array({"AKIAROOTNEVER2"}));
  EXPECT_EQ(byNumber[number(5)]["outcome"], "skipped");

  const auto audit = morvath(sim, {"audit", "--aws"});
  EXPECT_EQ(audit.status, 0) << audit.err;
  for (int n : {1, 2, 3, 4})
    EXPECT_THAT(audit.out, HasSubstr("Audit report for AWS account " + number(n) + "\n  sealed 20")) << n;
  // After a seal the vault still holds a password and an MFA secret that AWS no longer has. On a
  // marked pair that is the expected state and not a finding.
  EXPECT_THAT(audit.out, Not(HasSubstr("stale: AWS has no root password")));
  EXPECT_THAT(audit.out, Not(HasSubstr("vault MFA secret while AWS lists no virtual MFA device")));
  // Runs the audit anew at each call, so the call after the password is recovered sees the state
  // of that moment.
  const auto auditJson = [&] {
    std::map<std::string, json> aws;
    for (auto& account : json::parse(morvath(sim, {"audit", "--aws", "-o", "json"}).out))
      aws[account["accountNumber"]] = account["aws"];
    return aws;
  };
  auto sealedJson = auditJson();
  for (int n : {1, 2, 3, 4}) {
    EXPECT_THAT(sealedJson[number(n)]["sealed"].get<std::string>(), StartsWith("20")) << n;
    EXPECT_EQ(sealedJson[number(n)]["stale"], nullptr) << n;
    EXPECT_EQ(sealedJson[number(n)]["vaultMfaWithoutVirtualDevice"], false) << n;
    EXPECT_EQ(sealedJson[number(n)]["rootCredentialsSinceSeal"], false) << n;
  }
  // Account 7 was sealed at AWS, but the mark lives in the vault, where it has no records.
  EXPECT_EQ(sealedJson[number(7)]["sealed"], nullptr);
  // The vault alone says the same of its marks; an unmarked pair's report
  // is what it always was.
  const auto vaultOnly = morvath(sim, {"audit"});
  EXPECT_EQ(vaultOnly.status, 0) << vaultOnly.err;
  for (int n : {1, 2, 3, 4})
    EXPECT_THAT(vaultOnly.out, ContainsRegex("Audit report for AWS account " + number(n) +
                                             "\n  sealed 20[0-9-]+\n  No issues found.\n"))
        << n;
  EXPECT_THAT(vaultOnly.out,
              HasSubstr("Audit report for AWS account " + number(5) + "\n  No issues found.\n"));
  for (const auto& account : json::parse(morvath(sim, {"audit", "-o", "json"}).out)) {
    const std::string n = account["accountNumber"];
    const bool sealed = n == number(1) || n == number(2) || n == number(3) || n == number(4);
    // An unmarked account lacks the member altogether here, whereas the JSON of list writes it as
    // null.
    EXPECT_EQ(account.contains("sealed"), sealed) << n;
    if (sealed) {
      EXPECT_EQ(account["sealed"], sealedJson[n]["sealed"]) << n;
    }
    EXPECT_FALSE(account.contains("aws")) << n;
  }
  // The listing shows the mark of each record, the columns before it as they were.
  const auto listed = morvath(sim, {"list", "-s", number(1)});
  EXPECT_THAT(listed.out, ContainsRegex(" " + number(1) + " [^ \n]+  \\(sealed 20[0-9-]+\\)\n"));
  for (const auto& record : json::parse(morvath(sim, {"list", "-o", "json", "-s", number(1)}).out))
    EXPECT_THAT(record["sealed"].get<std::string>(), StartsWith("20"));

  // A root task recovers account 1's password: the seal no longer holds.
  const auto session = sim.assumeRoot(number(1), "IAMCreateRootUserPassword");
  ASSERT_EQ(sim.query("iam", AwsSim::rootKey(session), "Action=CreateLoginProfile&Version=2010-05-08").status,
            200);
  const auto after = morvath(sim, {"audit", "--aws", "--check"});
  // The pair keeps its mark while AWS has a password again, and with --check that finding sets the
  // status.
  EXPECT_EQ(after.status, 1);
  EXPECT_THAT(after.out, HasSubstr("root credentials present again since the seal (sealed 20"));
  EXPECT_EQ(auditJson()[number(1)]["rootCredentialsSinceSeal"], true);
  // The plan goes by what AWS holds and not by the mark: account 1 is sealed again for its new
  // password, while account 4, empty and already marked, is skipped.
  const auto again = morvath(sim, {"seal", "-s", number(1), "--dry-run"});
  EXPECT_THAT(planLines(again.out).at(number(1)), HasSubstr("seal: password"));
  const auto cleanAgain = morvath(sim, {"seal", "-s", number(4), "--dry-run"});
  EXPECT_THAT(planLines(cleanAgain.out).at(number(4)), HasSubstr("skip: nothing left at AWS; sealed 20"));
  expectNoSecret(sim, {r.out, r.err, audit.out, audit.err, readFileText(home.path() / "results.jsonl")});
}

TEST_F(Seal, RefusalsFailTheirAccountWithAwsWordsAndTheOthersAreDone) {
  // Three faults at three stages: opening the session for account 1, a delete in the middle of
  // account 2, and a delete on account 7 whose answer is lost. Account 1 has to end as failed;
  // refused while the plan was read, it would be skipped like account 6.
  AwsSim sim({.dataJson = org.aws,
              .extraArgs = {"--fault", "AssumeRoot/" + number(1) + "=error:AccessDenied@1", "--fault",
                            "DeleteSigningCertificate/" + number(2) + "=error:LimitExceeded", "--fault",
                            "DeleteLoginProfile/" + number(7) + "=lost"}});
  const auto r = morvath(sim, {"seal", "--all", "--include-used-keys", "-y", "--results", "results.jsonl"});
  EXPECT_EQ(r.status, 1);
  std::map<std::string, json> byNumber;
  for (auto& line : results("results.jsonl")) byNumber[line["accountNumber"]] = line;
  EXPECT_EQ(byNumber[number(1)]["outcome"], "failed");
  EXPECT_EQ(byNumber[number(1)]["errorCode"], "AccessDenied");
  // Empty because the vault is not asked to mark an account whose seal failed.
  EXPECT_EQ(byNumber[number(1)]["vault"]["outcome"], "");
  EXPECT_EQ(byNumber[number(2)]["outcome"], "failed");
  EXPECT_EQ(byNumber[number(2)]["errorCode"], "LimitExceeded");
  // The deletes stop at the refusal: the password and the token stay.
  EXPECT_EQ(byNumber[number(2)]["left"]["password"], true);
  // The key went before the certificate was refused, and the result has to name it, since that
  // part cannot be taken back.
  EXPECT_EQ(byNumber[number(2)]["removed"]["accessKeys"], json::array({"AKIAROOTNEVER2"}));
  // A delete applied without an answer is not sent again: the re-read finds it done.
  EXPECT_EQ(byNumber[number(7)]["outcome"], "done");
  EXPECT_EQ(byNumber[number(3)]["outcome"], "done");
  EXPECT_EQ(byNumber[number(4)]["outcome"], "done");
  EXPECT_THAT(r.out, HasSubstr("account " + number(2) +
                               ": failed: IAM DeleteSigningCertificate CERTROOT2: AWS "
                               "refused it (LimitExceeded)"));
  EXPECT_THAT(r.out,
              HasSubstr("account " + number(1) + ": failed: STS AssumeRoot: AWS refused it (AccessDenied)"));
  int loginDeletes7 = 0;
  for (const auto& line : sim.requests())
    loginDeletes7 += line.starts_with("iam DeleteLoginProfile account=" + number(7)) ? 1 : 0;
  // Counts the requests sent and not those answered: a retry after the lost answer would make it
  // 2.
  EXPECT_EQ(loginDeletes7, 1);
  // Without a session nothing may be deleted for account 1.
  for (const auto& line : writes(sim)) EXPECT_THAT(line, Not(HasSubstr("account=" + number(1))));
  // Done are 3, 4 and 7, failed are 1 and 2; a failure does not keep the accounts after it from
  // being handled.
  EXPECT_THAT(r.out, HasSubstr("Seal: 3 done, 3 skipped, 2 failed, 0 unknown"));
}

TEST_F(Seal, AnInterruptedRunIsResumedAndEveryAccountIsSealedOnce) {
  constexpr int kAccounts = 24;
  // The latency stretches the run, so that the signal can arrive while accounts are still open.
  AwsSim sim({.generate = kAccounts, .extraArgs = {"--latency", "25", "--console"}});
  BackgroundProcess run(
      {MORVATH_BINARY, "seal", "--all", "-y", "--aws-parallel", "2", "--results", "results.jsonl"},
      morvathOptions(vault, home, options(sim)));
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  // Waits for four results, so there is finished work for the resumed run to leave alone. The loop
  // also ends when the process does or time runs out, and the assertions after it then tell what
  // happened.
  while (run.running() && std::chrono::steady_clock::now() < deadline && results("results.jsonl").size() < 4)
    std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(run.sendSignal(SIGTERM)) << "the run ended before the signal: " << run.err();
  ASSERT_TRUE(run.waitForEnd(30s));
  // The shell's convention for an end by signal: 128 + 15 = 143 where SIGTERM is 15.
  EXPECT_EQ(run.stop(), 128 + SIGTERM);
  EXPECT_THAT(run.err(), HasSubstr("Run it again with --resume results.jsonl to finish the other accounts"));
  const auto before = results("results.jsonl");
  // Fewer results than accounts means that work was left. Without this check a run that had
  // finished early would make the resume test say nothing.
  ASSERT_LT(before.size(), static_cast<std::size_t>(kAccounts));

  const auto resumed = morvath(sim, {"seal", "--all", "-y", "--resume", "results.jsonl"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  std::map<std::string, int> loginDeletes;
  // The log covers both runs, since they share one simulator. A count of 1 per account therefore
  // means that the resumed run neither repeated a finished account nor left out an open one.
  for (const auto& line : sim.requests())
    if (line.starts_with("iam DeleteLoginProfile")) ++loginDeletes[line.substr(0, line.find(" policy="))];
  EXPECT_EQ(loginDeletes.size(), static_cast<std::size_t>(kAccounts));
  for (const auto& [line, count] : loginDeletes) EXPECT_EQ(count, 1) << line;
  const auto state = json::parse(sim.state().body)["accounts"];
  for (const auto& account : state) {
    // The management account is listed here too, but AssumeRoot does not reach its root user, so
    // its password is not expected to go.
    if (account["id"] == "999999999999") continue;
    EXPECT_EQ(account["loginProfile"], false) << account["id"];
  }
  expectNoSecret(
      sim, {run.out(), run.err(), resumed.out, resumed.err, readFileText(home.path() / "results.jsonl")});
}

TEST_F(Seal, ManyWorkersHandleEveryAccountOnceAndKeepTheResultsComplete) {
  constexpr int kAccounts = 32;
  constexpr int kParallel = 8;
  AwsSim sim({.generate = kAccounts, .extraArgs = {"--latency", "20", "--console"}});
  const auto r = morvath(sim, {"seal", "--all", "-y", "--aws-parallel", std::to_string(kParallel),
                               "--results", "results.jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The one skipped is the management account, which comes on top of the 32 generated members.
  EXPECT_THAT(r.out,
              HasSubstr("Seal: " + std::to_string(kAccounts) + " done, 1 skipped, 0 failed, 0 unknown"));

  // Every credential went once: a worker never takes an account another has.
  std::map<std::string, int> removals;
  for (const auto& line : writes(sim)) ++removals[line.substr(0, line.find(" policy="))];
  // 3 * 32 = 96 different pairs of action and account.
  EXPECT_EQ(removals.size(), static_cast<std::size_t>(3 * kAccounts));  // password, deactivate, delete
  for (const auto& [line, count] : removals) EXPECT_EQ(count, 1) << line;

  // One begun line and one done line per account, each begun before its
  // end; more than two accounts were in flight at once, never more than the bound.
  std::map<std::string, int> begun, ended;
  // Replays the results file in its order: a begun line adds one, the end of a seal takes one
  // away. Begun A, begun B, done A, begun C gives 1, 2, 1, 2 and a maximum of 2.
  std::size_t inFlight = 0, mostInFlight = 0;
  for (const auto& line : results("results.jsonl", true)) {
    const std::string account = line["accountNumber"];
    if (line["outcome"] == "begun") {
      ++begun[account];
      mostInFlight = std::max(mostInFlight, ++inFlight);
      continue;
    }
    ++ended[account];
    // The skipped management account has an end but no begun line. Counting it down as well could
    // take the unsigned inFlight below zero, where it wraps to a huge number. Looking up begun at
    // the end of an account also proves the order, because a begun line further down would not be
    // counted yet.
    if (line["action"] == "seal") {
      EXPECT_EQ(begun[account], 1) << account;
      EXPECT_EQ(line["outcome"], "done") << account;
      --inFlight;
    }
  }
  EXPECT_EQ(begun.size(), static_cast<std::size_t>(kAccounts));
  EXPECT_EQ(ended.size(), static_cast<std::size_t>(kAccounts + 1));  // and the management account, skipped
  for (const auto& [account, count] : ended) EXPECT_EQ(count, 1) << account;
  // More than 2 shows that the option raises the number of accounts handled at once; the next
  // check holds it to the 8 that were asked for.
  EXPECT_GT(mostInFlight, 2u);
  EXPECT_LE(mostInFlight, static_cast<std::size_t>(kParallel));
  const json state = json::parse(sim.state().body);
  for (const auto& account : state["accounts"]) {
    if (account["id"] == "999999999999") continue;
    EXPECT_EQ(account["loginProfile"], false) << account["id"];
  }
}

TEST_F(Seal, OnATerminalAProgressLineFollowsTheAccountsAndIsClearedAtTheEnd) {
  AwsSim sim({.dataJson = org.aws, .extraArgs = {"--latency", "10"}});
  // With one worker the accounts end one after another, so the counts 1 to 5 appear in order. -y
  // keeps the terminal run from stopping at the question.
  TerminalProcess run({MORVATH_BINARY, "seal", "--all", "--include-used-keys", "-y", "--aws-parallel", "1"},
                      morvathOptions(vault, home, options(sim)));
  ASSERT_EQ(run.wait(60s), 0) << run.output();
  const std::string shown = run.output();
  // Accounts 1, 2, 3 and 7 sealed and 4 marked, each counted as it ends.
  std::size_t from = 0;
  // Each search starts behind the previous hit, so the lines must come in this order and not just
  // occur. The third reads "account 3 of 5: 3 done, 0 failed, ", and the return in front of it
  // draws it over the one before. The total of 5 leaves out the three skipped accounts.
  for (int finished = 1; finished <= 5; ++finished) {
    const std::string count = std::to_string(finished);
    const std::string line = "\raccount " + count + " of 5: " + count + " done, 0 failed, ";
    const std::size_t at = shown.find(line, from);
    ASSERT_NE(at, std::string::npos) << line << " in " << shown;
    from = at + line.size();
  }
  // The line is blanked before the outcome, which starts at the margin.
  const std::size_t outcome = shown.find("Seal: 5 done, 3 skipped, 0 failed, 0 unknown", from);
  ASSERT_NE(outcome, std::string::npos) << shown;
  const std::string between = shown.substr(from, outcome - from);
  // Between the fifth count and the outcome may stand the rest of that line, a return, blanks and
  // another return. A newline or a further redraw there would fail the match.
  EXPECT_TRUE(std::regex_match(between, std::regex("[^\r\n]*\r +\r"))) << between;
  expectNoSecret(sim, {shown});
}

TEST(SealMark, AVaultThatRefusesTheMarkLeavesTheSealAtAwsAndSaysSo) {
  const Organization org = organization();
  VaultSimOptions plain;
  plain.dataJson = org.vault;  // its platforms define no RootSealed
  VaultSim vault(plain);
  TempHome home;
  AwsSim sim({.dataJson = org.aws, .extraArgs = {"--console"}});
  ProcessOptions o;
  o.setEnv = sim.environment();
  o.unsetEnv = {"AWS_SESSION_TOKEN", "AWS_PROFILE"};
  const auto r = runMorvath(vault, home, {"seal", "-s", number(1), "-y", "--results", "results.jsonl"}, o);
  // The status is 1 although AWS is done, so a script learns that the pair is still unmarked.
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out,
              HasSubstr("account " + number(1) + ": sealed at AWS, but the vault did not take the mark"));
  EXPECT_THAT(r.err,
              HasSubstr("optional property RootSealed refuses it: give it to the platforms of both records"));
  // The refused mark does not undo the seal: the password is gone at AWS.
  EXPECT_EQ(json::parse(sim.state(number(1)).body)["accounts"][0]["loginProfile"], false);
  std::string text = readFileText(home.path() / "results.jsonl");
  // Takes off the final newline, so that rfind finds the one before the last line. With it left
  // on, the text after the last newline would be empty and the parse would throw.
  text.pop_back();  // the last line is the account's result, after its begun line
  const auto line = json::parse(text.substr(text.rfind('\n') + 1));
  // The two outcomes are kept apart: what happened at AWS is done, whatever the vault answers.
  EXPECT_EQ(line["outcome"], "done");
  EXPECT_EQ(line["vault"]["outcome"], "refused");
  // Resumed, the account is not taken as sealed: the plan marks it once the platforms allow it.
  const auto again = runMorvath(vault, home, {"seal", "-s", number(1), "--dry-run"}, o);
  // Nothing left at AWS and no mark in the vault gives mark; had the mark been taken, the plan
  // would say skip.
  EXPECT_THAT(planLines(again.out).at(number(1)), HasSubstr("mark: nothing left at AWS"));
}

TEST(SealMark, AMarkWithoutAnAnswerIsReadBackAndSentOnlyWhenNotTaken) {
  const Organization org = organization();
  VaultSimOptions options = vaultOptions(org.vault);
  // Added behind the platform properties and not in place of them: without these the vault would
  // refuse the mark, and the test would see a refusal where it wants a lost answer.
  options.extraArgs.insert(options.extraArgs.end(),
                           {"--fault", "PATCH:/PasswordVault/api/Accounts/1_1=close#1"});
  VaultSim vault(options);
  TempHome home;
  AwsSim sim({.dataJson = org.aws});
  ProcessOptions o;
  o.setEnv = sim.environment();
  o.unsetEnv = {"AWS_SESSION_TOKEN", "AWS_PROFILE"};
  const auto r = runMorvath(vault, home, {"seal", "-s", number(1), "-y", "-o", "json"}, o);
  ASSERT_EQ(r.status, 0) << r.err;
  // The lost answer leaves no trace in the result: after the second PATCH the pair counts as
  // marked like any other.
  EXPECT_EQ(json::parse(r.out)["results"][0]["vault"]["outcome"], "marked");
  int patches = 0;
  for (const auto& line : vault.requests()) patches += line.starts_with("PATCH ") ? 1 : 0;
  EXPECT_EQ(patches, 3);  // 1_1 twice, 1_2 once
}

}  // namespace
}  // namespace morvath::test

// Fleet import end to end against the stand-in vault: the plan before any
// write, one session for the whole file, what each row leaves in the vault
// and in the results file, and runs that are killed or meet a vault fault.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/settings.hpp"
#include "cyberark/passwords.hpp"
#include "support/process.hpp"
#include "support/results_file.hpp"
#include "support/same_secret.hpp"
#include "support/temp_home.hpp"
#include "support/vault/vault_client.hpp"
#include "support/vault_record.hpp"
#include "support/vaultsim.hpp"

namespace morvath::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::HasSubstr;
using testing::Not;

constexpr const char* kNumberOfPair = "333333333333";  // onePairVaultData's account
#if defined(__SANITIZE_ADDRESS__)
// Shadow memory and the quarantine of freed blocks make the resident size of a
// sanitized run no measure of what the program holds.
constexpr bool kResidentSizeMeasures = false;
#else
constexpr bool kResidentSizeMeasures = true;
#endif

// One fleet row's values; its secrets differ from every other row's.
struct FleetAccount {
  std::string number, name, email, password, secret;
};

FleetAccount fleetAccount(int i) {
  FleetAccount a;
  a.number = std::to_string(100000000000LL + i);
  a.name = "Fleet-" + std::to_string(i);
  a.email = "root+" + std::to_string(i) + "@example.com";
  a.password = "Imp,\"rt\" " + std::to_string(i * 7919) + "!Q";
  std::uint64_t state = 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(i + 1);
  for (int c = 0; c < 64; ++c) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    a.secret += "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"[(state >> 59) & 31];
  }
  return a;
}

std::string csvField(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string fleetCsv(int first, int last) {
  std::string csv = "accountnum,accountname,rootacct,password,mfasecret\n";
  for (int i = first; i <= last; ++i) {
    const FleetAccount a = fleetAccount(i);
    csv += a.number + "," + a.name + "," + a.email + "," + csvField(a.password) + "," + a.secret + "\n";
  }
  return csv;
}

class Import : public testing::Test {
 protected:
  // A vault holding `data`, or one generated AWS account when it is empty.
  void startVault(std::string data, std::vector<std::string> extraArgs = {}) {
    VaultSimOptions o;
    o.generate = data.empty() ? 1 : 0;
    o.dataJson = std::move(data);
    o.extraArgs = std::move(extraArgs);
    o.maxRequests = 10000;
    vault = std::make_unique<VaultSim>(std::move(o));
  }
  std::filesystem::path writeFleet(const std::string& name, const std::string& text) const {
    const auto path = home.writeFile(name, text);
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return path;
  }
  ProcessOptions options() const {
    ProcessOptions o;
    o.setEnv["SAFE"] = "AWS-Root";
    o.workingDir = home.path();
    o.timeout = 120s;
    return o;
  }
  ProcessResult import(std::vector<std::string> args) const {
    args.insert(args.begin(), "import");
    return runMorvath(*vault, home, args, options());
  }
  int countRequests(std::string_view prefix) const {
    int count = 0;
    for (const auto& line : vault->requests()) count += line.starts_with(prefix) ? 1 : 0;
    return count;
  }
  int logons() const { return countRequests("POST /PasswordVault/API/Auth/LDAP/Logon"); }
  int writes() const {
    return countRequests("POST /PasswordVault/api/Accounts") + countRequests("PATCH ") +
           countRequests("DELETE ");
  }
  // The records the vault holds now, by AWS account number.
  std::map<std::string, std::vector<json>> vaultRecords() const {
    ProcessOptions o = options();
    const auto listed = runMorvath(*vault, home, {"list", "--nocache", "-o", "json"}, o);
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::map<std::string, std::vector<json>> byNumber;
    for (const auto& record : json::parse(listed.out)) byNumber[record["accountNumber"]].push_back(record);
    return byNumber;
  }
  // The lines that end a row; with `begun`, also those written as a row made its first record.
  std::vector<json> results(const std::string& name, bool begun = false) const {
    return resultLines(home.path() / name, begun);
  }
  // Reads stored secrets back through the vault's own retrieval, in one logon.
  std::vector<std::string> storedSecrets(const std::vector<std::string>& ids) const {
    settings::reset();
    settings::setFlagValue("cyberarkurl", vault->url());
    settings::setFlagValue("cacert", vault->caFile().string());
    const auto token = cyberark::logOnFromSettings(vault->user(), vault->password());
    std::vector<std::string> secrets;
    for (const auto& id : ids) secrets.push_back(cyberark::getPassword(token, id).value().str());
    return secrets;
  }

  TempHome home;
  std::unique_ptr<VaultSim> vault;
};

TEST_F(Import, FiveHundredRowsMakeFiveHundredPairsInOneLogon) {
  startVault("");
  writeFleet("fleet.csv", fleetCsv(1, 500));
  const auto r = import({"fleet.csv", "-y", "--results", "results.jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Plan for 500 rows: 500 to create, 0 to update, 0 to skip, 0 invalid\n"));
  EXPECT_THAT(r.out, HasSubstr("Import: 500 done, 0 skipped, 0 failed, 0 unknown\n"));
  // One logon, one listing for the plan, and per row the requests createaccount
  // and putmfa need: two records made, two secrets stored.
  EXPECT_EQ(logons(), 1);
  EXPECT_EQ(countRequests("GET /PasswordVault/api/Accounts"), 1);
  EXPECT_EQ(countRequests("POST /PasswordVault/api/Accounts? "), 1000);
  EXPECT_EQ(countRequests("POST /PasswordVault/api/Accounts/"), 1000);

  const auto lines = results("results.jsonl");
  ASSERT_EQ(lines.size(), 500u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["row"], i + 1);
    EXPECT_EQ(lines[i]["outcome"], "done");
    EXPECT_EQ(lines[i]["ids"].size(), 2u);
  }
  struct stat status {};
  ASSERT_EQ(::stat((home.path() / "results.jsonl").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  const auto records = vaultRecords();
  for (const int i : {1, 250, 500}) {
    const FleetAccount a = fleetAccount(i);
    const auto& pair = records.at(a.number);
    ASSERT_EQ(pair.size(), 2u);
    const bool passwordFirst = pair[0]["platformId"] == "Halvorn-AWSWebConsole";
    const auto stored = storedSecrets({pair[passwordFirst ? 0 : 1]["id"], pair[passwordFirst ? 1 : 0]["id"]});
    EXPECT_TRUE(sameSecret(stored[0], a.password)) << "row " << i;
    EXPECT_TRUE(sameSecret(stored[1], a.secret)) << "row " << i;
    EXPECT_EQ(pair[0]["name"], a.name);
    EXPECT_EQ(pair[0]["userName"], a.email);
  }
  // The cache follows the run: a listing from it shows the new pairs.
  const auto cached = runMorvath(*vault, home, {"list", "-o", "json"}, options());
  EXPECT_EQ(json::parse(cached.out).size(), 1002u);
  const std::string everything = r.out + r.err + readFileText(home.path() / "results.jsonl");
  for (int i = 1; i <= 500; ++i) {
    const FleetAccount a = fleetAccount(i);
    ASSERT_THAT(everything, Not(HasSubstr(a.secret))) << "row " << i;
    ASSERT_THAT(everything, Not(HasSubstr(a.password))) << "row " << i;
  }
}

TEST_F(Import, ThePlanNamesEveryProblemAndNothingIsWritten) {
  startVault(onePairVaultData(kNumberOfPair));
  const FleetAccount good = fleetAccount(1);
  const FleetAccount other = fleetAccount(2);
  writeFleet("fleet.csv",
             "accountnum,accountname,rootacct,mfasecret\n" +                                        //
                 good.number + ",Good," + good.email + "," + good.secret + "\n" +                   // row 1
                 good.number + ",Again," + good.email + ",\n" +                                     // row 2
                 "12345678901,Short,r@example.com,\n" +                                             // row 3
                 other.number + ",BadSecret," + other.email + ",NOTBASE32!\n" +                     // row 4
                 "100000000777,Wrong,w@example.com,otpauth://totp/Amazon%20Web%20Services:root@" +  //
                 other.number + "?secret=" + other.secret + "\n" +                                  // row 5
                 kNumberOfPair + ",Prod,root@prod.example,\n");                                     // row 6
  const auto r = import({"fleet.csv", "-y"});
  EXPECT_EQ(r.status, 1);
  for (const std::string& expected :
       {"row 1: create " + good.number + " Good: with a generated password\n",
        "row 2: invalid " + good.number + " Again: accountnum " + good.number + " is on row 1 too\n",
        std::string("row 3: invalid Short: accountnum is not a 12-digit AWS account number\n"),
        "row 4: invalid " + other.number + " BadSecret: mfasecret refused: ",
        "row 5: invalid 100000000777 Wrong: mfasecret is the enrolment code of AWS account " + other.number +
            "\n",
        std::string(
            "row 6: invalid 333333333333 Prod: AWS account 333333333333 already has records in the vault "
            "(30_1, 30_2): choose --on-existing skip or update\n"),
        std::string("Plan for 6 rows: 1 to create, 0 to update, 0 to skip, 5 invalid\n")})
    EXPECT_THAT(r.out, HasSubstr(expected));
  EXPECT_THAT(r.err, HasSubstr("5 of 6 rows are invalid: nothing written"));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr(other.secret)));
  EXPECT_EQ(writes(), 0);

  // A valid plan: --dry-run stops after it, and without a terminal only -y applies it.
  writeFleet("valid.csv", "accountnum,accountname,rootacct\n" + good.number + ",Good," + good.email + "\n");
  const auto dry = import({"valid.csv", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_THAT(dry.out, HasSubstr("row 1: create " + good.number + " Good: with a generated password\n"));
  const auto unconfirmed = import({"valid.csv"});
  EXPECT_EQ(unconfirmed.status, 1);
  EXPECT_THAT(unconfirmed.err, HasSubstr("give -y to apply it"));
  const auto unconfirmedJson = import({"valid.csv", "-o", "json"});
  EXPECT_EQ(unconfirmedJson.status, 1);
  EXPECT_EQ(json::parse(unconfirmedJson.out)["plan"][0]["action"], "create");
  // The same row as JSON Lines on standard input.
  ProcessOptions piped = options();
  piped.stdinText =
      R"({"accountnum":")" + good.number + R"(","accountname":"Good","rootacct":")" + good.email + "\"}\n";
  const auto fromStdin = runMorvath(*vault, home, {"import", "-", "--format", "jsonl", "--dry-run"}, piped);
  EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
  EXPECT_THAT(fromStdin.out,
              HasSubstr("row 1: create " + good.number + " Good: with a generated password\n"));
  EXPECT_EQ(writes(), 0);
}

// A file with its columns swapped, or saved without its header, must not put
// a password on the terminal or into the -o json document.
TEST_F(Import, NoUncheckedFieldReachesThePlanOrItsErrors) {
  startVault("");
  const FleetAccount a = fleetAccount(1);
  const std::string secret = "Sw4pped!Root#Pw";
  writeFleet("swapped.csv", "accountnum,accountname,rootacct,password\n" + secret + "," + secret + "," +
                                secret + "," + a.number + "\n");
  writeFleet("headless.csv", a.number + "," + a.name + "," + a.email + "," + secret + "," + a.secret + "\n");
  for (const auto& args : std::vector<std::vector<std::string>>{{"swapped.csv", "--dry-run"},
                                                                {"swapped.csv", "--dry-run", "-o", "json"},
                                                                {"headless.csv", "--dry-run"}}) {
    const auto r = import(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_THAT(r.out + r.err, Not(HasSubstr("Sw4pped"))) << args[0];
    EXPECT_THAT(r.out + r.err, Not(HasSubstr(a.secret))) << args[0];
  }
  EXPECT_THAT(
      import({"swapped.csv", "--dry-run"}).out,
      HasSubstr("row 1: invalid: accountnum is not a 12-digit AWS account number; accountname has "
                "characters other than letters, digits, '_' and '-'; rootacct is not an e-mail address"));
  EXPECT_THAT(import({"headless.csv", "--dry-run"}).err,
              HasSubstr("The first row of the CSV file is not a header naming the columns"));
}

TEST_F(Import, SkipLeavesAnExistingPairAloneAndUpdateStoresTheRow) {
  startVault(onePairVaultData(kNumberOfPair));
  const FleetAccount fresh = fleetAccount(1);
  const std::string secret = fleetAccount(2).secret;
  writeFleet("fleet.csv", "accountnum,accountname,rootacct,password,mfasecret\n" +
                              std::string(kNumberOfPair) + ",Renamed,,New-Pw-1," + secret + "\n" +
                              fresh.number + "," + fresh.name + "," + fresh.email + ",," + fresh.secret +
                              "\n");
  const auto skipped = import({"fleet.csv", "-y", "--on-existing", "skip", "--results", "skip.jsonl"});
  ASSERT_EQ(skipped.status, 0) << skipped.err;
  EXPECT_THAT(skipped.out,
              HasSubstr("row 1: skip 333333333333 Renamed: already in the vault (30_1, 30_2)\n"));
  EXPECT_EQ(countRequests("PATCH "), 0);
  EXPECT_EQ(countRequests("POST /PasswordVault/api/Accounts/30_1/"), 0);
  EXPECT_EQ(countRequests("POST /PasswordVault/api/Accounts? "), 2);
  const auto skipLines = results("skip.jsonl");
  ASSERT_EQ(skipLines.size(), 2u);
  EXPECT_EQ(skipLines[0]["outcome"], "skipped");
  EXPECT_EQ(skipLines[1]["outcome"], "done");

  const auto updated = import({"fleet.csv", "-y", "--on-existing", "update", "-o", "json"});
  ASSERT_EQ(updated.status, 0) << updated.err << updated.out;
  const json document = json::parse(updated.out);
  EXPECT_EQ(document["plan"][0]["action"], "update");
  EXPECT_EQ(
      document["plan"][0]["reason"],
      "already in the vault (30_1, 30_2): renames it to Renamed, stores the password, stores the MFA secret");
  // Made by the first run: its names stand, its secret is stored again.
  EXPECT_EQ(document["plan"][1]["action"], "update");
  EXPECT_THAT(document["plan"][1]["reason"].get<std::string>(),
              testing::EndsWith("): stores the MFA secret"));
  EXPECT_EQ(document["results"][0]["outcome"], "done");
  EXPECT_EQ(document["results"][0]["ids"], json::array({"30_1", "30_2"}));
  EXPECT_EQ(document["outcome"]["done"], 2);
  EXPECT_EQ(countRequests("PATCH /PasswordVault/api/Accounts/30_1"), 1);
  EXPECT_EQ(countRequests("PATCH /PasswordVault/api/Accounts/30_2"), 1);
  const auto stored = storedSecrets({"30_1", "30_2"});
  EXPECT_TRUE(sameSecret(stored[0], "New-Pw-1"));
  EXPECT_TRUE(sameSecret(stored[1], secret));
  const auto pair = vaultRecords().at(kNumberOfPair);
  EXPECT_EQ(pair[0]["name"], "Renamed");
  EXPECT_EQ(pair[0]["userName"], "root@prod.example");  // no rootacct: kept
}

TEST_F(Import, ARunKilledHalfWayIsFinishedByResumingIt) {
  // Slowed creations leave time to kill the run in the middle of the file.
  startVault("", {"--fault", "POST:/PasswordVault/api/Accounts=delay:25"});
  constexpr int kRows = 60;
  writeFleet("fleet.csv", fleetCsv(1, kRows));
  home.writeConfig(vault->morvathConfig(home.path()));
  ProcessOptions o = morvathOptions(*vault, home, options());
  BackgroundProcess run({MORVATH_BINARY, "import", "fleet.csv", "-y", "--results", "results.jsonl"}, o);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  const auto finished = [&] {
    const std::string text = readFileText(home.path() / "results.jsonl");
    int done = 0;
    for (auto at = text.find("\"outcome\":\"done\""); at != std::string::npos;
         at = text.find("\"outcome\":\"done\"", at + 1))
      ++done;
    return done;
  };
  while (run.running() && std::chrono::steady_clock::now() < deadline && finished() < kRows / 3)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(run.sendSignal(SIGKILL)) << "the run ended before it was killed: " << run.err();
  ASSERT_TRUE(run.waitForEnd(30s));
  const std::size_t finishedBefore = results("results.jsonl").size();
  ASSERT_LT(finishedBefore, static_cast<std::size_t>(kRows));

  const auto resumed = import({"fleet.csv", "-y", "--resume", "results.jsonl"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_THAT(resumed.out, HasSubstr(std::to_string(finishedBefore) + " done by an earlier run"));
  std::map<int, int> doneLines;
  std::map<int, int> begunLines;
  for (const auto& line : results("results.jsonl", true)) {
    if (line["outcome"] == "begun") {
      ++begunLines[line["row"].get<int>()];
      continue;
    }
    EXPECT_EQ(line["outcome"], "done");
    ++doneLines[line["row"].get<int>()];
  }
  EXPECT_GE(begunLines.size(), static_cast<std::size_t>(kRows) - 1);  // the row killed may have made none
  ASSERT_EQ(doneLines.size(), static_cast<std::size_t>(kRows));
  for (const auto& [row, count] : doneLines) EXPECT_EQ(count, 1) << "row " << row;
  const auto records = vaultRecords();
  for (int i = 1; i <= kRows; ++i) EXPECT_EQ(records.at(fleetAccount(i).number).size(), 2u) << "row " << i;
  EXPECT_EQ(records.size(), static_cast<std::size_t>(kRows) + 1);
}

// A pair found in the vault may hold the root password in use: a resume
// finishes only the rows its results file names as begun (with the records
// they made); for any other --on-existing decides.
TEST_F(Import, AResumeNeverOverwritesAPairItsResultsFileDoesNotNameAsBegun) {
  startVault(onePairVaultData(kNumberOfPair));
  writeFleet("fleet.csv",
             "accountnum,accountname,rootacct\n" + std::string(kNumberOfPair) + ",Prod,root@prod.example\n");
  for (const std::string& earlier :
       {std::string(),
        std::string(R"({"row":1,"accountNumber":"333333333333","action":"skip",)"
                    R"("outcome":"skipped","ids":[],"errorCode":"","errorMessage":""})"
                    "\n"),
        std::string(R"({"row":1,"accountNumber":"333333333333","action":"update","outcome":"failed",)"
                    R"("ids":["30_1"],"created":[],"errorCode":"","errorMessage":""})"
                    "\n")}) {
    std::filesystem::remove(home.path() / "results.jsonl");
    if (!earlier.empty()) home.writeFile("results.jsonl", earlier);
    const auto r = import({"fleet.csv", "-y", "--resume", "results.jsonl", "--on-existing", "skip"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("row 1: skip 333333333333 Prod: already in the vault (30_1, 30_2)\n"));
    const auto failing = import({"fleet.csv", "-y", "--resume", "results.jsonl"});
    EXPECT_EQ(failing.status, 1);
    EXPECT_THAT(failing.out, HasSubstr("choose --on-existing skip or update"));
  }
  EXPECT_EQ(writes(), 0);
  EXPECT_TRUE(sameSecret(storedSecrets({"30_1"})[0], "Old-Pw-1"));
}

// The results file is what a resume trusts: a line cut by a full disk is
// ended before the next, a write that fails stops the run naming the file,
// and a FIFO (or two) never blocks it.
TEST_F(Import, AResultsFileThatIsCutFullOrAFifoNeitherBlocksNorMisleads) {
  startVault("");
  writeFleet("fleet.csv", fleetCsv(1, 3));
  const auto full = import({"fleet.csv", "-y", "--results", "/dev/full"});
  EXPECT_NE(full.status, 0);
  EXPECT_THAT(full.err,
              HasSubstr("The results file /dev/full could not be written (No space left on device): "
                        "the run stopped after row 1"));
  EXPECT_EQ(writes(), 0);  // a row whose beginning cannot be kept makes nothing

  home.writeFile("results.jsonl", R"({"row":1,"accountNumber":"1000000)");
  for (int run = 0; run < 2; ++run) {
    const auto resumed = import({"fleet.csv", "-y", "--resume", "results.jsonl", "--on-existing", "skip"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
  }
  const std::string text = readFileText(home.path() / "results.jsonl");
  EXPECT_THAT(text, testing::StartsWith("{\"row\":1,\"accountNumber\":\"1000000\n{"));
  EXPECT_EQ(vaultRecords().size(), 4u);

  ASSERT_EQ(::mkfifo((home.path() / "fifo").c_str(), 0600), 0);
  ProcessOptions o = options();
  o.timeout = 20s;
  for (const std::string flag : {"--results", "--resume"}) {
    const auto fifo = runMorvath(*vault, home, {"import", "fleet.csv", "-y", flag, "fifo"}, o);
    EXPECT_FALSE(fifo.timedOut) << flag;
    EXPECT_EQ(fifo.status, 1) << flag;
    EXPECT_THAT(fifo.err, HasSubstr("The results file fifo is not a regular file")) << flag;
  }
}

TEST_F(Import, AVaultFaultOnRowSevenFailsThatRowAlone) {
  // The 14th creation is row 7's MFA record: its password record stays, and
  // a resumed run finishes the pair.
  startVault("", {"--fault", "POST:/PasswordVault/api/Accounts=error:PASWS042E@13#1"});
  writeFleet("fleet.csv", fleetCsv(1, 500));
  const auto r = import({"fleet.csv", "-y", "--results", "results.jsonl"});
  EXPECT_EQ(r.status, 1);
  const std::string number = fleetAccount(7).number;
  EXPECT_THAT(r.out, HasSubstr("row 7: failed (AWS account " + number + "): "));
  EXPECT_THAT(r.out, HasSubstr("Import: 499 done, 0 skipped, 1 failed, 0 unknown\n"));
  const auto lines = results("results.jsonl");
  ASSERT_EQ(lines.size(), 500u);
  for (const auto& line : lines) {
    if (line["row"] == 7) {
      EXPECT_EQ(line["outcome"], "failed");
      EXPECT_EQ(line["errorCode"], "PASWS042E");
      EXPECT_EQ(line["errorMessage"], "Injected fault.");
      EXPECT_EQ(line["ids"].size(), 1u);  // the password record made before the refusal
      EXPECT_EQ(line["created"], line["ids"]);
    } else {
      EXPECT_EQ(line["outcome"], "done") << line.dump();
    }
  }
  EXPECT_EQ(vaultRecords().at(number).size(), 1u);

  const auto resumed = import({"fleet.csv", "-y", "--resume", "results.jsonl"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_THAT(resumed.out,
              HasSubstr("row 7: update " + number + " Fleet-7: finishes the pair an earlier run began"));
  EXPECT_THAT(resumed.out, HasSubstr("Import: 1 done, 0 skipped, 0 failed, 0 unknown\n"));
  const auto pair = vaultRecords().at(number);
  ASSERT_EQ(pair.size(), 2u);
  const bool passwordFirst = pair[0]["platformId"] == "Halvorn-AWSWebConsole";
  const auto stored = storedSecrets({pair[passwordFirst ? 0 : 1]["id"], pair[passwordFirst ? 1 : 0]["id"]});
  EXPECT_TRUE(sameSecret(stored[0], fleetAccount(7).password));
  EXPECT_TRUE(sameSecret(stored[1], fleetAccount(7).secret));
}

TEST_F(Import, StopOnErrorEndsTheRunAtTheFirstFailedRow) {
  startVault("", {"--fault", "POST:/PasswordVault/api/Accounts=error:PASWS042E@4#1"});
  writeFleet("fleet.csv", fleetCsv(1, 10));
  const auto r = import({"fleet.csv", "-y", "--stop-on-error", "--results", "results.jsonl"});
  EXPECT_EQ(r.status, 1);
  const auto lines = results("results.jsonl");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2]["row"], 3);
  EXPECT_EQ(lines[2]["outcome"], "failed");
  EXPECT_EQ(lines[2]["ids"].size(), 0u);  // its first record was refused
  EXPECT_EQ(countRequests("POST /PasswordVault/api/Accounts? "), 5);
}

TEST_F(Import, AnInterruptedRunNamesTheRequestInFlightAndIsResumed) {
  startVault("", {"--fault", "POST:/PasswordVault/api/Accounts=delay:40"});
  constexpr int kRows = 40;
  writeFleet("fleet.csv", fleetCsv(1, kRows));
  home.writeConfig(vault->morvathConfig(home.path()));
  BackgroundProcess run({MORVATH_BINARY, "import", "fleet.csv", "-y", "--results", "results.jsonl"},
                        morvathOptions(*vault, home, options()));
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (run.running() && std::chrono::steady_clock::now() < deadline &&
         readFileText(home.path() / "results.jsonl").size() < 500)
    std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(run.sendSignal(SIGTERM)) << "the run ended before the signal: " << run.err();
  ASSERT_TRUE(run.waitForEnd(30s));
  EXPECT_EQ(run.stop(), 128 + SIGTERM);
  EXPECT_THAT(run.err(), HasSubstr("Run it again with --resume results.jsonl to finish the other rows"));
  EXPECT_THAT(run.err(), HasSubstr("Interrupted by SIGTERM"));
  const auto before = results("results.jsonl");
  ASSERT_FALSE(before.empty());
  ASSERT_LT(before.size(), static_cast<std::size_t>(kRows));

  const auto resumed = import({"fleet.csv", "-y", "--resume", "results.jsonl"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  const auto records = vaultRecords();
  for (int i = 1; i <= kRows; ++i) EXPECT_EQ(records.at(fleetAccount(i).number).size(), 2u) << "row " << i;
}

TEST_F(Import, ATerminalConfirmsThePlanAndOnlyAFinishedFileIsShred) {
  startVault(onePairVaultData(kNumberOfPair));
  const FleetAccount a = fleetAccount(1);
  const std::string csv = "accountnum,accountname,rootacct,mfasecret\n" + a.number + "," + a.name + "," +
                          a.email + "," + a.secret + "\n";
  const auto path = home.writeFile("fleet.csv", csv);
  using std::filesystem::perms;
  std::filesystem::permissions(path, perms::owner_read | perms::owner_write | perms::others_read);
  ProcessOptions o = options();
  o.terminal = true;
  o.stdinText = "no\n";
  const auto declined = runMorvath(*vault, home, {"import", "fleet.csv", "--shred-input"}, o);
  EXPECT_EQ(declined.status, 1);
  EXPECT_THAT(declined.err, HasSubstr("Nothing written."));
  EXPECT_THAT(declined.err, HasSubstr("fleet.csv holds root credentials and others can read it (mode 0604)"));
  EXPECT_EQ(writes(), 0);
  EXPECT_TRUE(std::filesystem::exists(path));

  o.stdinText = "yes\n";
  const auto confirmed = runMorvath(*vault, home, {"import", "fleet.csv", "--shred-input"}, o);
  ASSERT_EQ(confirmed.status, 0) << confirmed.err;
  // An operator's message, not a log line with a source position.
  EXPECT_THAT(confirmed.out, HasSubstr("fleet.csv was overwritten and removed\n"));
  EXPECT_THAT(confirmed.err, Not(HasSubstr("overwritten")));
  EXPECT_FALSE(std::filesystem::exists(path));

  // A skipped row is not done: the file that still holds its secrets stays.
  writeFleet("again.csv", "accountnum,accountname\n" + std::string(kNumberOfPair) + ",Prod\n");
  const auto skipped = import({"again.csv", "-y", "--on-existing", "skip", "--shred-input"});
  EXPECT_EQ(skipped.status, 0) << skipped.err;
  EXPECT_THAT(skipped.out, HasSubstr("again.csv was kept: not every row is done"));
  EXPECT_TRUE(std::filesystem::exists(home.path() / "again.csv"));
}

// A file controls how much memory a plan takes: rows are bounded apart from
// bytes, and the bound reached is named, never an abort out of memory.
TEST_F(Import, AFileOfEmptyRowsIsBoundedByRowsAndBytes) {
  startVault("");
  constexpr long kCapKiB = 64 * 1024;  // the file's own cap: it is read whole
  constexpr long kOverKiB = 100 * 1024;
  const std::string header = "accountnum,accountname,rootacct,password,mfasecret,safe\n";
  // Written in pieces: a child's peak memory counts what this process held when it started it.
  const auto write = [&](const std::string& name, std::string_view head, std::string_view row,
                         std::size_t size) {
    writeFleet(name, "");
    std::ofstream file(home.path() / name, std::ios::binary | std::ios::trunc);
    file << head;
    std::string block;
    while (block.size() + row.size() <= 65536) block += row;
    std::size_t written = head.size();
    for (; written + block.size() <= size; written += block.size()) file << block;
    for (; written + row.size() <= size; written += row.size()) file << row;
  };
  constexpr std::size_t kCap = std::size_t{64} << 20;
  struct Case {
    std::string name, head, row;
    std::size_t size;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{
           {"empty.csv", header, ",,,,,\n", kCap, "The CSV file has more than 25000 rows"},
           {"empty.jsonl", "", "{}\n", kCap, "The JSON Lines file has more than 25000 rows"},
           {"over.csv", header, "\n", kCap + 1, "is larger than 64 MiB"},
       }) {
    write(c.name, c.head, c.row, c.size);
    const auto r = import({c.name, "--dry-run"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_THAT(r.err, Not(HasSubstr("bad_alloc")));
    if (kResidentSizeMeasures) {
      EXPECT_LT(r.peakRssKiB, kCapKiB + kOverKiB) << c.name;
    }
    std::cout << c.name << ": peak RSS " << r.peakRssKiB / 1024 << " MiB\n";
  }
  // As many rows as a plan takes: every one is planned (and invalid).
  write("most.csv", header, ",,,,,\n", header.size() + 25000 * 6);
  const auto most = import({"most.csv", "--dry-run"});
  EXPECT_EQ(most.status, 1);
  EXPECT_THAT(most.err, HasSubstr("25000 of 25000 rows are invalid"));
  if (kResidentSizeMeasures) {
    EXPECT_LT(most.peakRssKiB, kOverKiB);
  }
  std::cout << "25000 rows planned: peak RSS " << most.peakRssKiB / 1024 << " MiB\n";
}

// Only the file that was read, as it was read, is shred: what cannot be is
// refused before the vault is asked anything, and rows appended during the
// run keep the file.
TEST_F(Import, ShredInputRefusesPipesLinksAndAFileThatGrew) {
  startVault("", {"--fault", "POST:/PasswordVault/api/Accounts=delay:300"});
  const std::string csv = fleetCsv(1, 2);
  writeFleet("fleet.csv", csv);
  ProcessOptions piped = options();
  piped.stdinText = csv;  // /dev/stdin is a pipe, as <(gpg -d ...) is
  const auto pipe = runMorvath(*vault, home, {"import", "/dev/stdin", "-y", "--shred-input"}, piped);
  EXPECT_EQ(pipe.status, 1);
  EXPECT_THAT(pipe.err, HasSubstr("--shred-input: /dev/stdin is a pipe"));
  std::filesystem::create_hard_link(home.path() / "fleet.csv", home.path() / "copy.csv");
  const auto linked = import({"fleet.csv", "-y", "--shred-input"});
  EXPECT_EQ(linked.status, 1);
  EXPECT_THAT(linked.err, HasSubstr("--shred-input: fleet.csv has 2 hard links"));
  EXPECT_EQ(writes(), 0);
  EXPECT_EQ(readFileText(home.path() / "copy.csv"), csv);
  std::filesystem::remove(home.path() / "copy.csv");

  home.writeConfig(vault->morvathConfig(home.path()));
  BackgroundProcess run(
      {MORVATH_BINARY, "import", "fleet.csv", "-y", "--shred-input", "--results", "results.jsonl"},
      morvathOptions(*vault, home, options()));
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!std::filesystem::exists(home.path() / "results.jsonl") &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  const std::string appended = fleetAccount(3).number + ",Late,late@example.com,,\n";
  std::ofstream(home.path() / "fleet.csv", std::ios::app) << appended;
  ASSERT_TRUE(run.waitForEnd(60s));
  EXPECT_EQ(run.stop(), 1);
  EXPECT_THAT(run.out(), HasSubstr("fleet.csv was kept: it changed after it was read"));
  EXPECT_EQ(readFileText(home.path() / "fleet.csv"), csv + appended);
}

}  // namespace
}  // namespace morvath::test

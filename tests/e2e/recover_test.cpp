// recover end to end: the stand-in AWS plays the console's part (the reset
// form, the MFA assignment and its two codes) while the real binary runs on a
// pseudo-terminal against the stand-in vault.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "core/settings.hpp"
#include "cyberark/passwords.hpp"
#include "support/awssim.hpp"
#include "support/process.hpp"
#include "support/same_secret.hpp"
#include "support/temp_home.hpp"
#include "support/terminal_process.hpp"
#include "support/vault/vault_client.hpp"
#include "support/vault_record.hpp"
#include "support/vaultsim.hpp"
#include "support/xserver.hpp"

namespace morvath::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// Handed to the binary either at its password prompt or on stdin, then searched for in its output:
// the tests fail if it ever shows up there.
constexpr const char* kTypedPassword = "Typed-Root-Pass2027";
constexpr const char* kTypedSecret = "JBSFL8BXZNGV2ZTBCHBWA0JNHBKK8HPBAXGGY6TARVUL3RTGKWCQB8WGHAKU0SNO";

// 111111111111 is sealed with no pair in the vault; 222222222222 has only its
// MFA record; 555555555555 is only in the vault; 666666666666 has only its
// password record (a creation cut short) and its root user a password. The
// pair of 777777777777 makes the safes; that of 888888888888 is marked sealed.
// AWS lists 121212121212 with an e-mail address that is an escape sequence.
json vaultRecords() {
  json records = json::array();
  // The id is the first two digits plus _1 for the password record or _2 for the MFA record, so
  // 666666666666 without MFA becomes 66_1. Tests read 66_1, 88_1 and 88_2 by these ids, and two
  // accounts that start with the same two digits would collide.
  const auto add = [&](const std::string& number, const std::string& name, bool mfa) {
    records.push_back(vaultRecordJson({.id = number.substr(0, 2) + (mfa ? "_2" : "_1"),
                                       .number = number,
                                       .mfa = mfa,
                                       .name = name,
                                       .user = "root@" + number + ".example",
                                       .accountName = name}));
  };
  add("222222222222", "Payroll", true);
  add("666666666666", "Ledger", false);
  // Each pass adds one half of three pairs, first the password records, then the MFA records.
  for (bool mfa : {false, true}) {
    add("555555555555", "Gone", mfa);
    add("777777777777", "Other", mfa);
    add("888888888888", "Sealed", mfa);
    // back() is the record added on the line above, so the account to be marked has to stay last
    // in the loop body. Both halves of its pair get the mark.
    records.back()["platformAccountProperties"]["RootSealed"] = "2026-12-01";
  }
  return json{{"accounts", records}};
}

// The search tests rely on these names: "Pay" has to match both Payments and Payroll, and
// 555555555555 is left out so that only the vault knows it. An account with rootPassword false
// starts without a login profile; 666666666666 has no such entry and is reported as already having
// a password.
std::string organization() {
  return json{{"managementAccount", "999999999999"},
              {"accounts",
               {{{"id", "111111111111"}, {"name", "Payments"}, {"rootPassword", false}},
                {{"id", "222222222222"}, {"name", "Payroll"}},
                {{"id", "333333333333"}, {"name", "Closing"}, {"state", "SUSPENDED"}},
                {{"id", "444444444444"}, {"name", "Locked"}, {"refuseAssumeRoot", "AccessDenied"}},
                {{"id", "666666666666"}, {"name", "Ledger"}},
                {{"id", "777777777777"}, {"name", "Other"}},
                {{"id", "888888888888"}, {"name", "Sealed"}, {"rootPassword", false}},
                {{"id", "121212121212"}, {"name", "Hostile"}, {"email", "root\x1b]0;owned\x07@x.example"}}}}}
      .dump();
}

// Whether `text` holds the secret; a failure names neither.
bool holds(const std::string& text, std::string_view secret) {
  return text.find(secret) != std::string::npos;
}

// Asks the X display itself for its clipboard, so it sees what a user would paste there. A
// clipboard that cannot be read gives whatever xclip wrote to stdout, not an error.
std::string clipboard(const std::string& display) {
  ProcessOptions options;
  options.setEnv["DISPLAY"] = display;
  return runProcess({"xclip", "-o", "-selection", "clipboard"}, options).out;
}

class Recover : public testing::Test {
 protected:
  Recover() { start(); }

  // A fresh vault and AWS, the stand-in with these arguments beside --console.
  void start(std::vector<std::string> awsArgs = {}) {
    VaultSimOptions options;
    options.dataJson = vaultRecords().dump();
    aws.reset();
    vault = std::make_unique<VaultSim>(options);
    // The vector is taken by value, so the extra argument does not reach the caller's copy.
    awsArgs.push_back("--console");
    aws = std::make_unique<AwsSim>(AwsSimOptions{.dataJson = organization(), .extraArgs = awsArgs});
  }

  ProcessOptions runOptions(const std::string& display = {}) const {
    ProcessOptions options;
    // This assignment replaces the whole map, so it has to come before the single entries below,
    // which would otherwise be lost.
    options.setEnv = aws->environment();
    options.setEnv["SAFE"] = "AWS-Root";
    options.setEnv["CLIPBOARDTIMEOUT"] = "0";  // no clearing helper outlives the test
    // Without a display the variable is not set here; only the test that uses the clipboard and
    // the screen passes one.
    if (!display.empty()) options.setEnv["DISPLAY"] = display;
    options.unsetEnv = AwsSim::callerVariables();
    options.unsetEnv.insert(options.unsetEnv.end(), {"WAYLAND_DISPLAY", "SEARCH"});
    return morvathOptions(*vault, home, options);
  }

  // Reads a stored secret back through the vault's own retrieval.
  std::string stored(const std::string& id) const {
    // The settings are global to the test process, and start() may have put another vault in place
    // since the last call. They are cleared and pointed at the current vault each time, followed
    // by a new logon.
    settings::reset();
    settings::setFlagValue("cyberarkurl", vault->url());
    settings::setFlagValue("cacert", vault->caFile().string());
    const auto token = cyberark::logOnFromSettings(vault->user(), vault->password());
    return cyberark::getPassword(token, id).value().str();
  }

  // The id of the account's record on the platform, from the run's cached listing.
  std::string recordId(const std::string& number, bool mfa) const {
    // The file exists only after a run of the binary has listed the accounts in this home; without
    // it the parse throws and the test fails.
    std::ifstream in(home.path() / ".accounts.cache", std::ios::binary);
    const json cached = json::parse(in)["CacheObj"]["value"];
    for (const auto& record : cached) {
      // The platform comparison is itself compared with mfa: true selects the MFA record, false
      // the record on any other platform.
      if (record["platformAccountProperties"]["AWSAccountId"] == number &&
          (record["platformId"] == "Halvorn-AWS-MFA") == mfa)
        return record["id"];
    }
    // An empty id means that no such record was listed.
    return {};
  }

  // Counts requests that could alter the vault: any POST whose path begins with the accounts path,
  // also one below it, and any password update. The condition yields a bool, so a line that meets
  // both parts counts once.
  int vaultChanges() const {
    int changes = 0;
    for (const auto& line : vault->requests())
      changes += line.rfind("POST /PasswordVault/api/Accounts", 0) == 0 ||
                 line.find("/Password/Update") != std::string::npos;
    return changes;
  }

  // Counts log lines, not occurrences: a line that holds the text twice adds one.
  int awsLogLines(const std::string& text) const {
    int lines = 0;
    for (const auto& line : aws->requests()) lines += line.find(text) != std::string::npos;
    return lines;
  }
  bool awsLogHas(const std::string& text) const { return awsLogLines(text) > 0; }

  TempHome home;
  std::unique_ptr<VaultSim> vault;
  std::unique_ptr<AwsSim> aws;
};

// The first code the loop shows other than `except`.
std::string codeShown(TerminalProcess& morvath, const std::string& except,
                      std::chrono::milliseconds timeout) {
  static const std::regex code("MFA OTP: +([0-9]{6})");
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // The regex iterator points into this string, so it has to be a named copy that outlives the
    // loop. The whole output is scanned again on each round, which is why the caller passes the
    // code it already has: with code1 as `except`, the first different code is the next one.
    const std::string text = morvath.output();
    for (std::sregex_iterator it(text.begin(), text.end(), code), end; it != end; ++it) {
      if ((*it)[1] != except) return (*it)[1];
    }
    // Checked after the scan, so the output is looked at at least once. An empty result means the
    // time ran out.
    if (Clock::now() > deadline) return {};
    std::this_thread::sleep_for(50ms);
  }
}

// Plays both sides in turn: each step waits for the prompt on the terminal, does in the console
// what a person would do there, and only then presses Enter. The order matters, since Enter tells
// the binary that the console step is done.
TEST_F(Recover, GivesTheRootUserAPasswordAndAnMfaDeviceWithTheVaultInStep) {
  // One virtual display serves both the clipboard and the QR code that is painted later.
  const auto x = XServer::startXvfb(640, 480);
  TerminalProcess morvath({MORVATH_BINARY, "recover", "-s", "111111111111"}, runOptions(x->display()));

  // The generated password goes to the vault, then over the clipboard into AWS's reset form.
  ASSERT_TRUE(morvath.waitForOutput("(<Enter>: generate one): ", 20s)) << morvath.output();
  EXPECT_THAT(morvath.output(),
              HasSubstr("The root user of AWS account 111111111111 may now recover its password"));
  EXPECT_THAT(
      morvath.output(),
      HasSubstr("AWS Root email delivered to your local OS clipboard - [ root@111111111111.example ]"));
  EXPECT_EQ(clipboard(x->display()), "root@111111111111.example");
  morvath.type("\r");
  // The clipboard held the e-mail address until now, so it may be read again only after this
  // prompt; earlier it could still return the address.
  ASSERT_TRUE(morvath.waitForOutput("Press <Enter> once AWS has changed the password", 20s))
      << morvath.output();
  const std::string password = clipboard(x->display());
  ASSERT_GE(password.size(), 20u);
  const auto reset =
      aws->console(json{{"account", "111111111111"}, {"do", "resetPassword"}, {"password", password}}.dump());
  ASSERT_EQ(reset.status, 200) << reset.body;
  morvath.type("\r");

  // The console shows the QR code of a new device; the screen is read.
  ASSERT_TRUE(morvath.waitForOutput("search for a visible QR code on screen : ", 20s)) << morvath.output();
  const auto device = aws->console(
      json{{"account", "111111111111"}, {"do", "createVirtualMfa"}, {"name", "root-mfa"}}.dump());
  // The body carries the seed, so a failure prints the status alone.
  ASSERT_EQ(device.status, 200) << device.status;
  const json made = json::parse(device.body);
  // The code has to be on the screen before Enter starts the search for it.
  x->paint({{.image = x->makeQr(made["uri"]), .head = 0, .x = 100, .y = 100}});
  morvath.type("\r");

  // The two consecutive codes shown go into the console, which enables the device.
  const std::string code1 = codeShown(morvath, "", 20s);
  ASSERT_FALSE(code1.empty()) << morvath.output();
  // The next code appears only when the time step of the first is over, so the wait is longer
  // here: 40 seconds outlast the usual TOTP step of 30.
  const std::string code2 = codeShown(morvath, code1, 40s);
  ASSERT_FALSE(code2.empty()) << morvath.output();
  const auto enabled = aws->console(json{
      {"account", "111111111111"},
      {"do", "enableMfa"},
      {"serialNumber", made["serialNumber"]},
      {"code1", code1},
      {"code2", code2}}.dump());
  ASSERT_EQ(enabled.status, 200) << enabled.body;

  ASSERT_EQ(morvath.wait(60s), 0) << morvath.output();
  const std::string shown = morvath.output();
  EXPECT_THAT(shown, HasSubstr("AWS lists the virtual MFA device arn:aws:iam::111111111111:mfa/root-mfa: "
                               "enrolment confirmed"));
  EXPECT_THAT(shown, HasSubstr("When the root task is done, seal it again: morvath seal -s 111111111111"));

  // Byte for byte what AWS got, on a pair made as onboard makes it.
  const std::string seed = made["base32StringSeed"];
  EXPECT_TRUE(sameSecret(stored(recordId("111111111111", false)), password));
  EXPECT_TRUE(sameSecret(stored(recordId("111111111111", true)), seed));
  EXPECT_TRUE(
      awsLogHas("iam CreateLoginProfile account=111111111111 policy=IAMCreateRootUserPassword -> 200"));
  // The session that may create the login profile is used for nothing else. When
  // CreateLoginProfile is answered, there is no re-read under this policy either, unlike in the
  // lost-answer test below.
  for (const auto& line : aws->requests()) {
    if (line.find("policy=IAMCreateRootUserPassword") != std::string::npos) {
      EXPECT_THAT(line, testing::AnyOf(HasSubstr("AssumeRoot"), HasSubstr("CreateLoginProfile")));
    }
  }
  for (const std::string& secret : {password, seed, aws->secretKey()}) EXPECT_FALSE(holds(shown, secret));
}

TEST_F(Recover, AnExistingPasswordIsKeptTheHalfMadePairCompletedAndTheTypedPasswordStored) {
  // The dash makes the binary ask for the MFA secret at the terminal, so no screen is needed. The
  // 15 seconds bound the wait for a device that never comes.
  TerminalProcess morvath({MORVATH_BINARY, "recover", "-s", "Ledger", "--mfa-wait", "15", "--mfasecret", "-"},
                          runOptions());
  // The secret is read first, without echo, before anything is asked of the vault or AWS.
  ASSERT_TRUE(morvath.waitForOutput("MFA secret: ", 20s)) << morvath.output();
  // Typing before echo is off would put the secret into the captured output and fail the checks at
  // the end.
  ASSERT_TRUE(morvath.waitForEcho(false, 5s));
  morvath.type(std::string(kTypedSecret) + "\r");
  ASSERT_TRUE(morvath.waitForOutput("(<Enter>: generate one): ", 20s)) << morvath.output();
  EXPECT_THAT(morvath.output(), HasSubstr("The root user of AWS account 666666666666 already has a password: "
                                          "going on"));
  ASSERT_TRUE(morvath.waitForEcho(false, 5s));
  morvath.type(std::string(kTypedPassword) + "\r");
  ASSERT_TRUE(morvath.waitForOutput("New password again: ", 10s)) << morvath.output();
  morvath.type(std::string(kTypedPassword) + "\r");

  // Nobody enables the device: the wait ends, the secret stays stored.
  EXPECT_EQ(morvath.wait(60s), 1) << morvath.output();
  const std::string shown = morvath.output();
  EXPECT_THAT(shown,
              HasSubstr("AWS lists no new virtual MFA device of AWS account 666666666666 after 15 seconds"));
  // The password went into the record that was already there, 66_1, instead of a second one.
  EXPECT_TRUE(sameSecret(stored("66_1"), kTypedPassword));
  // The vault chose the id of the new record, so it has to be looked up in the listing.
  const std::string made = recordId("666666666666", true);
  ASSERT_FALSE(made.empty()) << "the MFA record was made";
  EXPECT_TRUE(sameSecret(stored(made), kTypedSecret));
  EXPECT_FALSE(holds(shown, kTypedPassword));
  EXPECT_FALSE(holds(shown, kTypedSecret));
}

TEST_F(Recover, RefusesBeforeAnythingChanges) {
  struct Case {
    std::string search;
    std::string says;
  };
  // Each case stops at a different check, though all get a valid password and MFA secret, so the
  // refusal can only come from the account. 222222222222, for instance, has its MFA record but no
  // password record: hence "1 records".
  for (const Case& c :
       {Case{"Pay", "\"Pay\" matches 2 AWS accounts:"},
        Case{"999999999999", "AWS account 999999999999 is the management account"},
        Case{"333333333333", "AWS account 333333333333 is SUSPENDED"},
        Case{"555555555555", "AWS account 555555555555 is not in the AWS Organization"},
        Case{"222222222222", "The vault holds 1 records of AWS account 222222222222"},
        Case{"444444444444", "(AccessDenied)"}, Case{"nowhere", "No AWS account matches \"nowhere\""},
        Case{"121212121212",
             "The root e-mail address of AWS account 121212121212 holds control characters "
             "(root\\x1b]0;owned\\x07@x.example); nothing was changed"}}) {
    ProcessOptions options = runOptions();
    options.stdinText = std::string(kTypedPassword) + "\n";
    std::vector<std::string> argv = {MORVATH_BINARY,      "recover", "-s",          c.search,
                                     "--accountpassword", "-",       "--mfasecret", kTypedSecret};
    const auto r = runProcess(argv, options);
    EXPECT_EQ(r.status, 1) << c.search;
    EXPECT_THAT(r.out + r.err, HasSubstr(c.says)) << c.search;
    EXPECT_FALSE(holds(r.out + r.err, kTypedPassword));
    // Looks for the raw escape byte. The expected message spells it as the four characters \x1b,
    // which cannot steer a terminal.
    EXPECT_FALSE(holds(r.out + r.err, "\x1b")) << c.search;
  }
  // All cases share one vault and one AWS, so a single check after the loop covers every one of
  // them.
  EXPECT_EQ(vaultChanges(), 0);
  EXPECT_FALSE(awsLogHas("CreateLoginProfile"));
}

TEST_F(Recover, ACreateLoginProfileWithoutAnAnswerIsSettledByReadingItNeverBySendingItAgain) {
  enum class Ends {
    GoesOn,          // the re-read found the login profile
    NothingChanged,  // the re-read found none: not applied
    MayBeAllowed,    // the re-read failed too: AWS may have allowed the recovery
  };
  struct Case {
    std::vector<std::string> faults;
    // Whether AWS holds a login profile afterwards, which the run itself cannot tell from the
    // failed call.
    bool applied;
    Ends ends;
  };
  for (const Case& c :
       {Case{{"CreateLoginProfile=lost#1"}, true, Ends::GoesOn},
        Case{{"CreateLoginProfile=close#1"}, false, Ends::NothingChanged},
        Case{{"CreateLoginProfile=busy#1"}, false, Ends::NothingChanged},
        Case{
            {"CreateLoginProfile=lost#1", "GetLoginProfile=error:AccessDenied"}, true, Ends::MayBeAllowed}}) {
    // The first fault names the case in failure messages.
    const std::string fault = c.faults.front();
    std::vector<std::string> args;
    for (const auto& f : c.faults) args.insert(args.end(), {"--fault", f});
    start(args);
    ProcessOptions options = runOptions();
    options.stdinText = std::string(kTypedPassword) + "\n";
    options.timeout = 8s;  // a run that goes on ends in the code loop
    const auto r = runProcess({MORVATH_BINARY, "recover", "-s", "111111111111", "--accountpassword", "-",
                               "--mfasecret", kTypedSecret},
                              options);
    // Exactly one: a second line would mean that the request was sent again after its answer was
    // lost.
    EXPECT_EQ(awsLogLines("iam CreateLoginProfile"), 1) << fault;
    EXPECT_EQ(awsLogLines("GetLoginProfile account=111111111111 policy=IAMCreateRootUserPassword"), 1)
        << fault;
    // Confirms that the fault did what the case assumes: with lost#1 the profile exists although
    // no answer came, with close#1 it does not.
    EXPECT_EQ(json::parse(aws->state("111111111111").body)["accounts"][0]["loginProfile"], c.applied)
        << fault;
    switch (c.ends) {
      case Ends::GoesOn:
        // Success shows as a timeout here: nobody enables a device, so the run is still showing
        // codes when the 8 seconds are over.
        EXPECT_TRUE(r.timedOut) << fault << r.err;
        EXPECT_THAT(r.out,
                    HasSubstr("The root user of AWS account 111111111111 may now recover its password"));
        EXPECT_TRUE(sameSecret(stored(recordId("111111111111", false)), kTypedPassword));
        break;
      case Ends::NothingChanged:
        EXPECT_EQ(r.status, 1) << fault;
        EXPECT_THAT(r.out + r.err, HasSubstr("Nothing was changed in the vault")) << fault;
        // With no profile made there is nothing to seal, so the hint must not appear; in the
        // undecided case below it has to be the last line.
        EXPECT_THAT(r.out, testing::Not(HasSubstr("morvath seal -s"))) << fault;
        EXPECT_EQ(vaultChanges(), 0) << fault;
        break;
      case Ends::MayBeAllowed:
        EXPECT_EQ(r.status, 1) << fault << r.err;
        EXPECT_THAT(r.err, HasSubstr("AWS may have made the login profile")) << fault;
        EXPECT_THAT(r.out, testing::EndsWith("When the root task is done, seal it again: morvath seal -s "
                                             "111111111111\n"))
            << fault << r.out;
        // Even if AWS allowed the recovery, the vault stays untouched as long as that is not
        // known.
        EXPECT_EQ(vaultChanges(), 0) << fault;
        break;
    }
    EXPECT_FALSE(holds(r.out + r.err, kTypedPassword));
  }
}

// After a recovery the root user has credentials again: the sealed pair keeps
// its mark, the audit says the credentials are back, and however recover
// ends its last line says how to seal the account again.
TEST_F(Recover, ASealedPairKeepsItsMarkAndTheLastLineSealsItAgain) {
  ProcessOptions options = runOptions();
  options.stdinText = std::string(kTypedPassword) + "\n";
  // Well above the 15 seconds of --mfa-wait, so the run ends by itself with its closing lines
  // instead of being cut off.
  options.timeout = 60s;
  const auto r = runProcess({MORVATH_BINARY, "recover", "-s", "888888888888", "--accountpassword", "-",
                             "--mfasecret", kTypedSecret, "--mfa-wait", "15"},
                            options);
  // Nobody enables the device in the console: the wait ends the run.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("AWS lists no new virtual MFA device of AWS account 888888888888"));
  EXPECT_THAT(r.out,
              testing::EndsWith("The vault pair keeps its seal mark of 2026-12-01: audit --aws reports "
                                "the root credentials as present again since the seal until it is "
                                "sealed again\n"
                                "When the root task is done, seal it again: morvath seal -s "
                                "888888888888\n"));
  // The two existing records are updated in place, so their fixed ids still apply.
  EXPECT_TRUE(sameSecret(stored("88_1"), kTypedPassword));
  EXPECT_TRUE(sameSecret(stored("88_2"), kTypedSecret));

  ProcessOptions auditOptions = runOptions();
  auditOptions.timeout = 60s;
  const auto audit =
      runProcess({MORVATH_BINARY, "audit", "--aws", "-s", "888888888888", "-o", "json"}, auditOptions);
  ASSERT_EQ(audit.status, 0) << audit.err;
  // at() throws on an empty list, so an audit that finds no account fails the test here.
  const json found = json::parse(audit.out).at(0);
  EXPECT_EQ(found["aws"]["sealed"], "2026-12-01");
  // The date comes from the mark that stayed in the vault, this flag from what AWS reports now.
  // The issue below names only the password because no device was ever enabled.
  EXPECT_EQ(found["aws"]["rootCredentialsSinceSeal"], true);
  EXPECT_THAT(found["issues"].dump(), HasSubstr("root credentials present again since the seal (sealed "
                                                "2026-12-01): password"));
  EXPECT_FALSE(holds(r.out + r.err + audit.out + audit.err, kTypedPassword));
  EXPECT_FALSE(holds(r.out + r.err + audit.out + audit.err, kTypedSecret));
}

}  // namespace
}  // namespace morvath::test

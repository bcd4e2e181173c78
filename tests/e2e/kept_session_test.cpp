// Sessions kept between commands in the session keyring (each test program
// has one of its own): what a kept session saves, when it ends, what happens
// when the vault no longer takes it, and that it never reaches a file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <keyutils.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/process.hpp"
#include "support/temp_home.hpp"
#include "support/vault_record.hpp"
#include "support/vaultsim.hpp"
#include "support/xserver.hpp"

namespace morvath::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;

constexpr const char* kNumber = "123456789012";
constexpr const char* kPasscode = "314159";

VaultSimOptions onePair(std::vector<std::string> args = {}) {
  return passwordRecordVault(kNumber, kPasscode, std::move(args));
}

// Sessions kept for `idle` seconds; getpassword with a clipboard.
ProcessOptions keeping(const char* idle = "300") {
  static const auto server = XServer::startXvfb(64, 64);
  ProcessOptions options;
  options.setEnv["DISPLAY"] = server->display();
  options.setEnv["SAFE"] = "AWS-Root";
  options.setEnv["SESSIONIDLE"] = idle;
  return options;
}

std::vector<std::string> targets(const VaultSim& vault, std::size_t from = 0) {
  std::vector<std::string> lines;
  const auto all = vault.requests();
  for (std::size_t i = from; i < all.size(); ++i) lines.push_back(all[i].substr(0, all[i].find(" conn=")));
  return lines;
}

// The keys of the session keyring, as `keyctl` shows them.
std::string keyringListing() { return runProcess({"keyctl", "show", "@s"}).out; }

// Every file under `dir`, searched for `secret` without printing it.
bool anyFileHolds(const std::filesystem::path& dir, const std::string& secret) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    if (content.str().find(secret) != std::string::npos) return true;
  }
  return false;
}

TEST(KeptSession, AfterLogonGetpasswordFromTheCacheIsOneRequest) {
  VaultSim vault(onePair());
  TempHome home;
  ASSERT_EQ(runMorvath(vault, home, {"list"}).status, 0);  // fills the cache; keeps nothing
  const auto logon = runMorvath(vault, home, {"logon"}, keeping());
  ASSERT_EQ(logon.status, 0) << logon.err;
  EXPECT_THAT(logon.out, MatchesRegex("(.|\n)*Logged on to " + vault.url() + " as " + vault.user() +
                                      "; the session is kept in the session keyring of this login until "
                                      "[0-9-]+ [0-9:]+\\.\n"));
  EXPECT_THAT(keyringListing(), HasSubstr("morvath:ldap:" + vault.user() + "@" + vault.url()));
  // A second logon ends the session kept before, at the vault too.
  ASSERT_EQ(runMorvath(vault, home, {"logon"}, keeping()).status, 0);
  EXPECT_THAT(vault.loggedOffTokens(), ElementsAre(1, 2));

  const std::size_t before = vault.requests().size();
  const auto r = runMorvath(vault, home, {"getpassword", "-s", kNumber, "--debug"}, keeping());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(targets(vault, before), ElementsAre("POST /PasswordVault/api/Accounts/30_1/Password/Retrieve"));
  EXPECT_FALSE(anyFileHolds(home.path(), "Old-Pw-1"));
  // The token itself, as the keyring holds it, is in no output and no file.
  const std::string name = "morvath:ldap:" + vault.user() + "@" + vault.url();
  const auto id = runProcess({"keyctl", "search", "@s", "user", name});
  ASSERT_EQ(id.status, 0);
  const std::string payload = runProcess({"keyctl", "pipe", id.out.substr(0, id.out.find('\n'))}).out;
  const std::string token = payload.substr(payload.rfind('\n') + 1);
  ASSERT_GE(token.size(), 100u);
  EXPECT_TRUE((logon.out + logon.err + r.out + r.err).find(token) == std::string::npos)
      << "the token was shown";
  EXPECT_FALSE(anyFileHolds(home.path(), token)) << "the token reached a file";

  const auto logoff = runMorvath(vault, home, {"logoff"}, keeping());
  EXPECT_EQ(logoff.status, 0) << logoff.err;
  EXPECT_THAT(vault.loggedOffTokens(), ElementsAre(1, 2, 3));
  EXPECT_THAT(keyringListing(), Not(HasSubstr("morvath:")));
  EXPECT_THAT(runMorvath(vault, home, {"logoff"}, keeping()).out, HasSubstr("No session is kept"));
  // Logons ask for a concurrent session, so that a kept one ends no other.
  EXPECT_THAT(vault.requests()[before - 1], HasSubstr("\"concurrentSession\":true}"));
}

TEST(KeptSession, ARadiusPasscodeIsTypedOnceForSeveralCommands) {
  VaultSim vault(onePair());
  TempHome home;
  ProcessOptions options = keeping();
  options.setEnv["AUTHTYPE"] = "radius";
  options.terminal = true;
  options.steps = {{.after = "Enter PASSCODE: ", .input = std::string(kPasscode) + "\n"}};
  ASSERT_EQ(runMorvath(vault, home, {"listsafes"}, options).status, 0);
  options.steps.clear();
  options.terminal = false;  // no terminal to answer on: only the kept session can serve
  for (int i = 0; i < 3; ++i) {
    const auto r = runMorvath(vault, home, {"listsafes"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  EXPECT_THAT(vault.issuedTokens(), ElementsAre(1));
  EXPECT_TRUE(vault.loggedOffTokens().empty());
}

TEST(KeptSession, EndsAfterTheIdleLimitOrWithSessionIdleZero) {
  VaultSim vault(onePair());
  TempHome home;
  ASSERT_EQ(runMorvath(vault, home, {"listsafes"}, keeping("1")).status, 0);
  // The kernel drops the key once the idle limit has passed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (keyringListing().find("morvath:") != std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(runMorvath(vault, home, {"listsafes"}, keeping("300")).status, 0);
  EXPECT_THAT(vault.issuedTokens(), ElementsAre(1, 2)) << "a new logon after the idle limit";

  // sessionidle 0: no kept session is used, and the run logs off as always.
  ASSERT_EQ(runMorvath(vault, home, {"listsafes"}, keeping("0")).status, 0);
  EXPECT_THAT(vault.issuedTokens(), ElementsAre(1, 2, 3));
  EXPECT_THAT(vault.loggedOffTokens(), ElementsAre(3));
  const auto refused = runMorvath(vault, home, {"logon"}, keeping("0"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("the sessionidle setting is 0"));
}

TEST(KeptSession, ATokenTheVaultNoLongerTakesIsReplacedByOneFreshLogon) {
  // The vault refuses the kept token once, as when it ended the session on its own.
  VaultSim vault(onePair({"--fault", "POST:/PasswordVault/api/Accounts/30_1/Password/Update=status:401#1"}));
  TempHome home;
  ASSERT_EQ(runMorvath(vault, home, {"list"}, keeping()).status, 0);
  const std::size_t before = vault.requests().size();
  const auto r =
      runMorvath(vault, home, {"putpassword", "-s", kNumber, "--accountpassword", "N3w-Pw-1"}, keeping());
  EXPECT_EQ(r.status, 0) << r.err;
  // A change refused with 401 was not applied: it is sent once more after the new logon.
  EXPECT_THAT(targets(vault, before), ElementsAre("POST /PasswordVault/api/Accounts/30_1/Password/Update",
                                                  "POST /PasswordVault/API/Auth/LDAP/Logon",
                                                  "POST /PasswordVault/api/Accounts/30_1/Password/Update"));
  EXPECT_THAT(vault.issuedTokens(), ElementsAre(1, 2));
  // The new session is the one kept.
  const std::size_t after = vault.requests().size();
  ASSERT_EQ(runMorvath(vault, home, {"listsafes"}, keeping()).status, 0);
  EXPECT_THAT(targets(vault, after), ElementsAre("GET /PasswordVault/api/Safes"));
}

TEST(KeptSession, WhenTheNewLogonNeedsATerminalTheErrorSaysTheSessionEnded) {
  VaultSim vault(onePair({"--fault", "GET:/PasswordVault/api/Safes=status:401#1"}));
  TempHome home;
  ProcessOptions options = keeping();
  options.setEnv["AUTHTYPE"] = "radius";
  options.terminal = true;
  options.steps = {{.after = "Enter PASSCODE: ", .input = std::string(kPasscode) + "\n"}};
  ASSERT_EQ(runMorvath(vault, home, {"logon"}, options).status, 0);
  options.terminal = false;
  options.steps.clear();
  const auto r = runMorvath(vault, home, {"listsafes"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("The kept session has ended"));
  EXPECT_THAT(r.err, HasSubstr("no terminal"));
  EXPECT_THAT(r.err, HasSubstr("'morvath logon'"));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr(kPasscode)));
  EXPECT_THAT(keyringListing(), Not(HasSubstr("morvath:"))) << "the refused session is forgotten";
}

TEST(KeptSession, AnExpiredIdentityTokenNeedsANewLogonOnATerminal) {
  VaultSim vault(onePair({"--identity-challenges", "UP;OTP", "--token-lifetime", "2"}));
  TempHome home;
  ProcessOptions options = keeping();
  options.setEnv["AUTHTYPE"] = "identity";
  options.setEnv["IDENTITYURL"] = vault.url();
  options.terminal = true;
  options.steps = {{.after = "verification code: ", .input = std::string(kPasscode) + "\n"}};
  const auto logon = runMorvath(vault, home, {"logon"}, options);
  ASSERT_EQ(logon.status, 0) << logon.err;
  EXPECT_THAT(logon.out, HasSubstr("the session is kept in the session keyring of this login until"));
  // A session is never kept past the token's own lifetime.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (keyringListing().find("morvath:") != std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_THAT(keyringListing(), Not(HasSubstr("morvath:")));

  options.terminal = false;
  options.steps.clear();
  const auto r = runMorvath(vault, home, {"listsafes"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("there is no terminal to answer on"));
  EXPECT_THAT(r.err, HasSubstr("morvath logon"));
}

TEST(KeptSession, WithoutAKeyringTheRunLogsOffAndSaysWhyOnlyInDebug) {
  VaultSim vault(onePair());
  TempHome home;
  // A login's session keyring (the user keyring in it) that refuses the key:
  // the login's own keyring may not be written.
  ProcessOptions options = keeping();
  const std::vector<std::string> argv = {
      "keyctl", "session",      "-",
      "sh",     "-c",           "keyctl link @u @s && keyctl setperm @s 0x0b000000 && exec \"$@\"",
      "sh",     MORVATH_BINARY, "listsafes",
      "--debug"};
  const auto r = runProcess(argv, morvathOptions(vault, home, options));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("The session is not kept for later commands: cannot store the session in the "
                               "session keyring of this login: Permission denied"));
  EXPECT_THAT(vault.loggedOffTokens(), ElementsAre(1));
}

// argv that runs morvath in a process whose session keyring is the user's
// own user-session keyring: a login without a session keyring of its own
// (ssh without pam_keyinit, su, cron), where a key added "to the session
// keyring" goes to a fresh keyring that ends with the process.
std::vector<std::string> withoutOwnSessionKeyring(std::vector<std::string> args) {
  std::vector<std::string> argv = {"keyctl", "session", "_uid_ses." + std::to_string(getuid()),
                                   MORVATH_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// argv that runs morvath with a session keyring made for it alone, as
// `keyctl session` or a container's exec makes one: it ends with the process.
std::vector<std::string> withPrivateSessionKeyring(std::vector<std::string> args) {
  std::vector<std::string> argv = {"keyctl", "session", "-", MORVATH_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

TEST(KeptSession, ALoginWithoutASessionKeyringOfItsOwnKeepsItInTheUserKeyring) {
  VaultSim vault(onePair());
  TempHome home;
  const auto options = morvathOptions(vault, home, keeping());
  // The user's keyring outlives the test: whatever fails below, nothing of it stays there.
  struct LogoffAtEnd {
    const ProcessOptions& options;
    ~LogoffAtEnd() { runProcess(withoutOwnSessionKeyring({"logoff"}), options); }
  } logoffAtEnd{options};
  const auto logon = runProcess(withoutOwnSessionKeyring({"logon"}), options);
  ASSERT_EQ(logon.status, 0) << logon.err;
  EXPECT_THAT(logon.out, HasSubstr("the session is kept in the user-session keyring of uid " +
                                   std::to_string(getuid())));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(runProcess(withoutOwnSessionKeyring({"listsafes"}), options).status, 0);
  // A keyring made for one process alone is no home either.
  EXPECT_EQ(runProcess(withPrivateSessionKeyring({"listsafes"}), options).status, 0);
  EXPECT_THAT(vault.issuedTokens(), ElementsAre(1)) << "the next commands found the session";
  EXPECT_TRUE(vault.loggedOffTokens().empty());

  // Ten commands at once, none finding a session: one is kept, the others log off.
  ASSERT_EQ(runProcess(withoutOwnSessionKeyring({"logoff"}), options).status, 0);
  std::vector<std::thread> runs;
  std::vector<int> statuses(10, -1);
  for (int i = 0; i < 10; ++i)
    runs.emplace_back([&, i] {
      statuses[static_cast<std::size_t>(i)] =
          runProcess(withoutOwnSessionKeyring({"listsafes"}), options).status;
    });
  for (auto& run : runs) run.join();
  EXPECT_THAT(statuses, testing::Each(0));
  const std::size_t issued = vault.issuedTokens().size() - 1;
  EXPECT_GE(issued, 1u);
  EXPECT_EQ(vault.loggedOffTokens().size(), 1 + issued - 1) << "every session but the kept one was ended";
  const auto logoff = runProcess(withoutOwnSessionKeyring({"logoff"}), options);
  EXPECT_THAT(logoff.out, HasSubstr("Logged off"));
  EXPECT_EQ(vault.loggedOffTokens().size(), 1 + issued) << "none was left open";
}

TEST(KeptSession, WhereNoKeyringServesTheNextCommandNoneIsKept) {
  if (runProcess({"unshare", "-Ur", "true"}).status != 0) GTEST_SKIP() << "no user namespaces here";
  VaultSim vault(onePair());
  TempHome home;
  // In a user namespace of its own, whose user-session keyring others may use.
  const auto run = [&](const std::string& command) {
    return runProcess({"unshare", "-Ur", "sh", "-c",
                       "keyctl setperm @us 0x3f3f3f3f >/dev/null && exec keyctl session _uid_ses.0 \"$@\"",
                       "sh", MORVATH_BINARY, command, "--debug"},
                      morvathOptions(vault, home, keeping()));
  };
  const auto logon = run("logon");
  EXPECT_EQ(logon.status, 1);
  EXPECT_THAT(logon.err, HasSubstr("sessions cannot be kept on this login: this login has no session keyring "
                                   "of its own"));
  EXPECT_THAT(logon.err, HasSubstr("the user-session keyring is open to other users"));
  EXPECT_TRUE(vault.issuedTokens().empty()) << "no logon before saying so";
  const auto r = run("listsafes");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(vault.loggedOffTokens(), ElementsAre(1)) << "logged off as with sessionidle 0";
}

TEST(KeptSession, HelperProgramsCannotReadTheKeptSession) {
  VaultSim vault(onePair());
  TempHome home;
  const std::string name = "morvath:ldap:" + vault.user() + "@" + vault.url();
  // A clipboard tool that says whether it can find the kept session, then copies.
  const auto bin = home.path() / "bin";
  std::filesystem::create_directories(bin);
  const auto seen = home.path() / "seen";
  {
    std::ofstream script(bin / "xclip");
    script << "#!/bin/sh\nif keyctl search @s user '" << name << "' >/dev/null 2>&1; then echo found >>'"
           << seen.string() << "'; else echo none >>'" << seen.string()
           << "'; fi\nexec /usr/bin/xclip \"$@\"\n";
  }
  std::filesystem::permissions(bin / "xclip", std::filesystem::perms::owner_all);
  ProcessOptions options = keeping();
  options.setEnv["PATH"] = bin.string() + ":/usr/bin:/bin";
  ASSERT_EQ(runMorvath(vault, home, {"logon"}, options).status, 0);
  const auto r = runMorvath(vault, home, {"getpassword", "-s", kNumber}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  std::ifstream said(seen);
  std::stringstream text;
  text << said.rdbuf();
  EXPECT_THAT(text.str(), HasSubstr("none"));
  EXPECT_THAT(text.str(), Not(HasSubstr("found")));
  EXPECT_THAT(keyringListing(), HasSubstr(name)) << "still kept for the next command";
  EXPECT_EQ(runMorvath(vault, home, {"logoff"}, keeping()).status, 0);
}

TEST(KeptSession, LogoffForgetsTheSessionOnlyOnceTheVaultEndedIt) {
  VaultSim vault(onePair({"--fault", "POST:/PasswordVault/API/Auth/Logoff=close#1"}));
  TempHome home;
  ASSERT_EQ(runMorvath(vault, home, {"logon"}, keeping()).status, 0);
  const auto down = runMorvath(vault, home, {"logoff"}, keeping());
  EXPECT_EQ(down.status, 1);
  EXPECT_THAT(down.err, HasSubstr("the session is still kept"));
  EXPECT_THAT(keyringListing(), HasSubstr("morvath:"));
  const auto again = runMorvath(vault, home, {"logoff"}, keeping());
  EXPECT_EQ(again.status, 0) << again.err;
  // Both logoffs carried the token; the first was closed unanswered.
  EXPECT_THAT(vault.loggedOffTokens(), ElementsAre(1, 1));
  EXPECT_THAT(keyringListing(), Not(HasSubstr("morvath:")));
}

TEST(KeptSession, ATokenRefusedRightAfterAFreshLogonIsNotKept) {
  VaultSim vault(onePair({"--fault", "GET:/PasswordVault/api/Safes=status:401"}));
  TempHome home;
  const auto r = runMorvath(vault, home, {"listsafes"}, keeping());
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(keyringListing(), Not(HasSubstr("morvath:")));
}

TEST(KeptSession, AnIdentityTokenLifetimeOfZeroOrAbsurdIsNoEnd) {
  for (const char* lifetime : {"0", "99999999999999"}) {
    SCOPED_TRACE(lifetime);
    VaultSim vault(onePair({"--token-lifetime", lifetime}));
    TempHome home;
    ProcessOptions options = keeping();
    options.setEnv["AUTHTYPE"] = "oauth2";
    options.setEnv["IDENTITYURL"] = vault.url();
    const auto logon = runMorvath(vault, home, {"logon"}, options);
    EXPECT_EQ(logon.status, 0) << logon.err;
    EXPECT_THAT(logon.out,
                MatchesRegex("(.|\n)*the session is kept in the session keyring of this login until "
                             "20[0-9][0-9]-[0-9-]+ [0-9:]+\\.\n"));
    runMorvath(vault, home, {"logoff"}, options);
  }
}

}  // namespace
}  // namespace morvath::test

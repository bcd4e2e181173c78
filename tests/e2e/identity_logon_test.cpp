// Logons through CyberArk Identity with the real binary against the stand-in
// vault and its Identity tenant: the service user's platform token without a
// terminal, and the interactive user's challenges answered on a terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/process.hpp"
#include "support/temp_home.hpp"
#include "support/vault_record.hpp"
#include "support/vaultsim.hpp"
#include "support/xserver.hpp"

namespace morvath::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

constexpr const char* kNumber = "123456789012";
constexpr const char* kPasscode = "604081";

VaultSimOptions onePair(std::vector<std::string> args = {}) {
  return passwordRecordVault(kNumber, kPasscode, std::move(args));
}

ProcessOptions identityRun(const VaultSim& vault, const char* type) {
  static const auto server = XServer::startXvfb(64, 64);
  ProcessOptions options;
  options.setEnv["DISPLAY"] = server->display();
  options.setEnv["SAFE"] = "AWS-Root";
  options.setEnv["AUTHTYPE"] = type;
  options.setEnv["IDENTITYURL"] = vault.url();
  return options;
}

// The request lines without connection numbers and what follows them.
std::vector<std::string> targets(const VaultSim& vault) {
  std::vector<std::string> lines;
  for (const auto& line : vault.requests()) lines.push_back(line.substr(0, line.find(" conn=")));
  return lines;
}

// Nothing secret in what the run showed, typed or sent where it is logged.
void expectNoSecrets(const VaultSim& vault, const ProcessResult& r) {
  const std::string shown = r.out + r.err + r.echoed;
  EXPECT_TRUE(shown.find(vault.password()) == std::string::npos) << "the password was shown";
  EXPECT_TRUE(shown.find(kPasscode) == std::string::npos) << "the passcode was shown";
  for (const auto& line : vault.requests()) {
    EXPECT_TRUE(line.find(vault.password()) == std::string::npos) << "the password was logged";
    EXPECT_TRUE(line.find(kPasscode) == std::string::npos) << "the passcode was logged";
  }
}

TEST(IdentityLogon, AServiceUserListsRetrievesAndStoresWithAPlatformToken) {
  VaultSim vault(onePair());
  TempHome home;
  const auto options = identityRun(vault, "oauth2");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", "--nocache", "--debug"},
        {"getpassword", "-s", kNumber, "--debug"},
        {"putpassword", "-s", kNumber, "--accountpassword", "N3w-Pw-1"}}) {
    SCOPED_TRACE(args[0]);
    const auto r = runMorvath(vault, home, args, options);
    EXPECT_EQ(r.status, 0) << r.err;
    expectNoSecrets(vault, r);
  }
  const auto lines = targets(vault);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "POST /oauth2/platformtoken");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "POST /Security/Logout"), 3);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "POST /PasswordVault/API/Auth/Logoff"), 3);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "POST /PasswordVault/api/Accounts/30_1/Password/Update"),
            1);
  EXPECT_THAT(vault.issuedTokens(), ElementsAre(1, 2, 3));
  EXPECT_THAT(vault.loggedOffTokens(), ElementsAre(1, 2, 3));
}

TEST(IdentityLogon, AWrongClientSecretSaysWhichSettingsToCheck) {
  VaultSim vault(onePair());
  TempHome home;
  ProcessOptions options = identityRun(vault, "oauth2");
  options.setEnv["PASSWORD"] = "not-the-secret";
  const auto r = runMorvath(vault, home, {"listsafes"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("Identity refused the service user " + vault.user() + " (invalid_client"));
  EXPECT_THAT(r.err, HasSubstr("client secret"));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr("not-the-secret")));
  EXPECT_THAT(targets(vault), ElementsAre("POST /oauth2/platformtoken"));
}

TEST(IdentityLogon, PasswordAndCodeAreAnsweredOnTheTerminal) {
  VaultSim vault(onePair({"--identity-challenges", "UP;OTP"}));
  TempHome home;
  ProcessOptions options = identityRun(vault, "identity");
  options.setEnv["PASSWORD"] = "";  // asked by Identity's first challenge
  options.terminal = true;
  options.steps = {{.after = "Enter Password: ", .input = vault.password() + "\n"},
                   {.after = "Enter your verification code: ", .input = std::string(kPasscode) + "\n"}};
  const auto r = runMorvath(vault, home, {"getpassword", "-s", kNumber, "--debug"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  expectNoSecrets(vault, r);
  EXPECT_THAT(targets(vault),
              ElementsAre("POST /Security/StartAuthentication", "POST /Security/AdvanceAuthentication",
                          "POST /Security/AdvanceAuthentication", "GET /PasswordVault/api/Accounts?",
                          "POST /PasswordVault/api/Accounts/30_1/Password/Retrieve",
                          // Ended at the vault as well as at Identity.
                          "POST /PasswordVault/API/Auth/Logoff", "POST /Security/Logout"));
  EXPECT_THAT(vault.loggedOffTokens(), ElementsAre(1));
}

TEST(IdentityLogon, APushIsAwaitedOnThePodTheTenantNamed) {
  VaultSim vault(onePair({"--identity-challenges", "UP;PUSH", "--identity-pod", "--pending-polls", "2"}));
  TempHome home;
  ProcessOptions options = identityRun(vault, "identity");
  options.terminal = true;  // the password comes from the settings; the push needs no answer
  const auto r = runMorvath(vault, home, {"listsafes"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Approve the notification on your phone (or type the code here"));
  const auto lines = vault.requests();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_THAT(lines[0], StartsWith("POST /Security/StartAuthentication"));
  EXPECT_THAT(lines[0], HasSubstr("-> pod"));
  // Every later request went to the pod, whose logon session is the only one that knows it.
  EXPECT_THAT(lines[1], StartsWith("POST /Security/StartAuthentication"));
  EXPECT_THAT(lines[3], HasSubstr("action=StartOOB"));
  EXPECT_THAT(lines[4], HasSubstr("action=Poll"));
  EXPECT_THAT(lines[6], HasSubstr("action=Poll"));
  EXPECT_THAT(lines[6], HasSubstr("-> tok=1"));
  EXPECT_THAT(vault.loggedOffTokens(), ElementsAre(1));
}

TEST(IdentityLogon, ANewPackageOffersAChoiceOfMechanisms) {
  VaultSim vault(onePair({"--identity-challenges", "UP;OTP,PUSH", "--identity-newpackage"}));
  TempHome home;
  ProcessOptions options = identityRun(vault, "identity");
  options.terminal = true;
  options.steps = {{.after = "Number (1-2): ", .input = "1\n"},
                   {.after = "Enter your verification code: ", .input = std::string(kPasscode) + "\n"}};
  const auto r = runMorvath(vault, home, {"listsafes"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("1. OATH OTP Client\n  2. Mobile Authenticator\n"));
  expectNoSecrets(vault, r);
  EXPECT_THAT(vault.issuedTokens(), ElementsAre(1));
}

TEST(IdentityLogon, AFederatedUserLogsOnInTheBrowser) {
  VaultSim vault(onePair({"--identity-federated", "--pending-polls", "1"}));
  TempHome home;
  ProcessOptions options = identityRun(vault, "identity");
  options.terminal = true;
  const auto r = runMorvath(vault, home, {"listsafes"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Open this address in a browser and log on there: " + vault.url() + "/sso/"));
  EXPECT_THAT(targets(vault),
              ElementsAre("POST /Security/StartAuthentication", "POST /Security/OobAuthStatus",
                          "POST /Security/OobAuthStatus", "GET /PasswordVault/api/Safes",
                          "POST /PasswordVault/API/Auth/Logoff", "POST /Security/Logout"));
}

TEST(IdentityLogon, NumberMatchingSecurityQuestionsAndShortcutsAreFollowed) {
  struct Case {
    const char* name;
    std::vector<std::string> simArgs;
    bool questions;  // the two security questions are answered on the terminal
    const char* shown;
  };
  const Case cases[] = {
      {"number matching",
       {"--identity-challenges", "UP;PUSHNUM", "--pending-polls", "1"},
       false,
       "Approve the notification on your phone and choose the number 42 there"},
      {"security questions", {"--identity-challenges", "UP;SQ"}, true, "Answer your security questions"},
      {"token at the start", {"--identity-start-token"}, false, ""},
      {"noncommittal password", {"--identity-challenges", "UP;OTP", "--identity-noncommittal"}, false, ""},
      {"long redirect only",
       {"--identity-federated", "--identity-long-redirect", "--pending-polls", "1"},
       false,
       "Open this address in a browser and log on there: https://"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VaultSim vault(onePair(c.simArgs));
    TempHome home;
    ProcessOptions options = identityRun(vault, "identity");
    options.terminal = true;
    // The stand-in's answers: the password's halves.
    const std::string& password = vault.password();
    if (c.questions)
      options.steps = {
          {.after = "First pet's name?", .input = password.substr(0, password.size() / 2) + "\n"},
          {.after = "Town of birth?", .input = password.substr(password.size() / 2) + "\n"}};
    if (std::string(c.name) == "noncommittal password")
      options.steps = {{.after = "verification code: ", .input = std::string(kPasscode) + "\n"}};
    const auto r = runMorvath(vault, home, {"listsafes"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr(c.shown));
    EXPECT_THAT(vault.issuedTokens(), ElementsAre(1));
    EXPECT_THAT(vault.loggedOffTokens(), ElementsAre(1));
    EXPECT_THAT(r.out + r.err, Not(HasSubstr(kPasscode)));
  }
}

TEST(IdentityLogon, EachRefusalSaysWhatToDo) {
  struct Case {
    const char* name;
    std::vector<std::string> simArgs;
    std::string user;  // empty: the known one (the environment beats the configuration file)
    std::string code;  // typed at the code prompt
    const char* timeout;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"unknown user",
       {},
       "nobody@example",
       "",
       "30",
       {"Identity does not let nobody@example log on", "username setting"}},
      {"wrong code",
       {"--identity-challenges", "UP;OTP"},
       "",
       "111111",
       "30",
       {"Identity refused the answer to \"OATH OTP Client\"", "a code is good only once"}},
      {"push not approved",
       {"--identity-challenges", "UP;PUSH", "--pending-polls", "1000"},
       "",
       "",
       "1",
       {"\"Mobile Authenticator\" was not approved within 10 seconds", "approve the request sooner"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VaultSim vault(onePair(c.simArgs));
    TempHome home;
    ProcessOptions options = identityRun(vault, "identity");
    options.terminal = true;
    options.timeout = std::chrono::seconds(60);
    if (!c.user.empty()) options.setEnv["USERNAME"] = c.user;
    if (!c.code.empty()) options.steps = {{.after = "verification code: ", .input = c.code + "\n"}};
    const auto r = runMorvath(vault, home, {"listsafes", "--timeout", c.timeout}, options);
    EXPECT_EQ(r.status, 1);
    for (const auto& text : c.said) EXPECT_THAT(r.err, HasSubstr(text));
    EXPECT_TRUE(vault.issuedTokens().empty());
  }
}

}  // namespace
}  // namespace morvath::test

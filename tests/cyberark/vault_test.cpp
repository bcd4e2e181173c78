// The vault client against the stand-in vault over real TLS: the address it
// accepts, its logons and logoff, how long it waits, what it tries again and
// what it never sends twice.
#include "cyberark/vault.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "cyberark/answer.hpp"
#include "support/vaultsim.hpp"

namespace morvath::cyberark {
namespace {

using test::VaultSim;
using test::VaultSimOptions;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
using Clock = std::chrono::steady_clock;

VaultSimOptions withArgs(std::vector<std::string> args, std::string passcode = "") {
  VaultSimOptions options;
  options.generate = 2;
  options.extraArgs = std::move(args);
  options.passcode = std::move(passcode);
  return options;
}

VaultSettings settingsFor(const VaultSim& vault, AuthType type = AuthType::Ldap) {
  VaultSettings settings;
  settings.address = vault.url();
  settings.user = vault.user();
  settings.password = vault.password();
  settings.caBundle = vault.caFile().string();
  settings.authType = type;
  settings.http.timeout = std::chrono::seconds(2);
  return settings;
}

Vault openVault(const VaultSettings& settings) {
  auto vault = Vault::open(settings);
  if (!vault) throw std::runtime_error(describe(vault.error()));
  return std::move(vault).value();
}

// The request lines without the connection number and the logged body.
std::vector<std::string> targets(const VaultSim& vault) {
  std::vector<std::string> lines;
  for (const auto& line : vault.requests()) lines.push_back(line.substr(0, line.find(" conn=")));
  return lines;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(Address, TrailingSlashAndPasswordVaultAreForgiven) {
  struct Case {
    const char* given;
    const char* base;
  };
  for (const Case& c :
       {Case{"https://v.example", "https://v.example"}, Case{"https://v.example/", "https://v.example"},
        Case{"https://v.example/PasswordVault", "https://v.example"},
        Case{"https://v.example/passwordvault//", "https://v.example"},
        Case{"HTTPS://v.example:8443/pv/PasswordVault/", "https://v.example:8443/pv"},
        Case{" https://v.example ", "https://v.example"}}) {
    SCOPED_TRACE(c.given);
    const auto base = baseAddress(c.given);
    ASSERT_TRUE(base) << describe(base.error());
    EXPECT_EQ(base.value(), c.base);
  }
}

TEST(Address, AnythingButHttpsIsRefusedNamingTheSetting) {
  for (const char* given : {"http://v.example", "v.example", "", "ftp://v.example", "https://", "https:///x",
                            "https://v.example/?q"}) {
    SCOPED_TRACE(given);
    const auto base = baseAddress(given);
    ASSERT_FALSE(base);
    EXPECT_EQ(base.error().kind, Error::Kind::Setting);
    EXPECT_THAT(describe(base.error()), HasSubstr("cyberarkurl setting"));
  }
}

TEST(Logon, EveryMethodLogsOnAndLogoffEndsTheToken) {
  VaultSim vault(withArgs({}));
  for (const auto& [type, path] :
       {std::pair{AuthType::Ldap, "LDAP"}, std::pair{AuthType::CyberArk, "CyberArk"},
        std::pair{AuthType::Radius, "RADIUS"}}) {
    SCOPED_TRACE(path);
    Vault client = openVault(settingsFor(vault, type));
    const auto logon = client.logon();
    ASSERT_TRUE(logon) << describe(logon.error());
    EXPECT_THAT(vault.requests().back(),
                StartsWith(std::string("POST /PasswordVault/API/Auth/") + path + "/Logon "));
    ASSERT_TRUE(client.get("/PasswordVault/api/Safes"));
    EXPECT_EQ(client.get("/PasswordVault/api/Safes").value().status, 200);
    ASSERT_TRUE(client.logoff());
    EXPECT_FALSE(client.loggedOn());
  }
  EXPECT_THAT(vault.issuedTokens(), ElementsAre(1, 2, 3));
  EXPECT_THAT(vault.loggedOffTokens(), ElementsAre(1, 2, 3));
}

TEST(Logon, LogoffGoesOverTheSameConnectionAndTheTokenStopsWorking) {
  VaultSim vault(withArgs({}));
  Vault client = openVault(settingsFor(vault));
  ASSERT_TRUE(client.logon());
  ASSERT_TRUE(client.post("/PasswordVault/api/Accounts/20_1/Password/Retrieve", "{}", Delivery::Once));
  ASSERT_TRUE(client.logoff());
  EXPECT_TRUE(client.logoff()) << "a second logoff has nothing to do";
  EXPECT_EQ(vault.requests().size(), 3u);
  EXPECT_EQ(vault.connections(), 1);
  EXPECT_THAT(vault.requests().back(), StartsWith("POST /PasswordVault/API/Auth/Logoff conn=1 tok=1"));
}

TEST(Logon, RadiusChallengeIsAnsweredOnTheVaultsSession) {
  // Vault versions and the proxies before them send the challenge with different statuses.
  for (const char* status : {"500", "401", "200"}) {
    SCOPED_TRACE(status);
    VaultSim vault(withArgs({"--radius-rounds", "2", "--radius-challenge-status", status}, "424242"));
    Vault client = openVault(settingsFor(vault, AuthType::Radius));
    std::vector<std::string> prompts;
    const auto logon = client.logon([&](std::string_view prompt) -> std::optional<std::string> {
      prompts.emplace_back(prompt);
      return "424242";
    });
    ASSERT_TRUE(logon) << describe(logon.error());
    EXPECT_THAT(prompts, ElementsAre("Enter PASSCODE", "Enter next PASSCODE"));
    EXPECT_EQ(vault.requests().size(), 3u);
    EXPECT_THAT(vault.issuedTokens(), ElementsAre(1));
    // Neither the passcode nor a password change goes with the answers.
    for (const auto& line : vault.requests()) {
      EXPECT_THAT(line, Not(HasSubstr("424242")));
      EXPECT_THAT(line, Not(HasSubstr("newPassword")));
    }
  }
  VaultSim vault(withArgs({"--radius-rounds", "2"}, "424242"));

  // password,passcode in the setting: one request, no question.
  VaultSettings combined = settingsFor(vault, AuthType::Radius);
  combined.password += ",424242";
  Vault direct = openVault(combined);
  ASSERT_TRUE(direct.logon([](std::string_view) -> std::optional<std::string> {
    ADD_FAILURE() << "no challenge expected";
    return std::nullopt;
  }));
  EXPECT_EQ(vault.requests().size(), 1u);
}

TEST(Logon, RadiusChallengeWithoutAnAnswerOrAnsweredWronglyFails) {
  VaultSim vault(withArgs({"--radius-rounds", "4"}, "424242"));
  struct Case {
    const char* name;
    ChallengeAnswer answer;
    const char* text;
  };
  const Case cases[] = {
      {"no terminal",
       {},
       "Logon failed: ITATS542I Enter PASSCODE; the vault asks for a RADIUS passcode and there is no "
       "terminal"},
      {"wrong passcode", [](std::string_view) { return std::optional<std::string>("1"); }, "PASWS013E"},
      {"too many rounds", [](std::string_view) { return std::optional<std::string>("424242"); },
       "the vault asked more than 3 times"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vault client = openVault(settingsFor(vault, AuthType::Radius));
    const auto logon = client.logon(c.answer);
    ASSERT_FALSE(logon);
    EXPECT_EQ(logon.error().kind, Error::Kind::Logon);
    EXPECT_THAT(describe(logon.error()), HasSubstr(c.text));
    EXPECT_FALSE(client.loggedOn());
  }
  EXPECT_TRUE(vault.issuedTokens().empty());
}

TEST(Logon, ExpiredPasswordIsChangedOnlyWhenTheOperatorGivesANewOne) {
  VaultSim vault(withArgs({"--expired-password"}));
  // Nobody to ask: the logon fails saying what to do, and nothing was changed.
  {
    Vault client = openVault(settingsFor(vault));
    const auto logon = client.logon();
    ASSERT_FALSE(logon);
    EXPECT_EQ(logon.error().kind, Error::Kind::Logon);
    EXPECT_THAT(describe(logon.error()), HasSubstr("password has expired"));
    EXPECT_THAT(describe(logon.error()), HasSubstr("run morvath logon on a terminal"));
  }
  // A new password the vault refuses: its Details say why.
  {
    Vault client = openVault(settingsFor(vault));
    const auto logon = client.logon(
        LogonDialog{.newPassword = [](std::string_view) { return std::optional<std::string>("short"); }});
    ASSERT_FALSE(logon);
    EXPECT_THAT(
        describe(logon.error()),
        HasSubstr("There are some invalid parameters: newPassword: The new password does not meet the "
                  "password policy."));
  }
  std::vector<std::string> asked;
  const std::string fresh = "Fresh-Pass-" + vault.password().substr(0, 6);
  Vault client = openVault(settingsFor(vault));
  const auto logon = client.logon(LogonDialog{.newPassword = [&](std::string_view why) {
    asked.emplace_back(why);
    return std::optional<std::string>(fresh);
  }});
  ASSERT_TRUE(logon) << describe(logon.error());
  EXPECT_THAT(asked, ElementsAre(HasSubstr("expired")));
  EXPECT_THAT(vault.issuedTokens(), ElementsAre(1));
  const auto lines = vault.requests();
  ASSERT_EQ(lines.size(), 5u);  // one refused logon, one refused change, then these two
  EXPECT_THAT(lines[3], Not(HasSubstr("newPassword")));
  EXPECT_THAT(lines[4], HasSubstr(R"("password":"***","newPassword":"***")"));
  for (const auto& line : lines) EXPECT_THAT(line, Not(HasSubstr(fresh)));
  // The vault took the new password: the old one no longer logs on, the new one does.
  EXPECT_FALSE(openVault(settingsFor(vault)).logon());
  VaultSettings renewed = settingsFor(vault);
  renewed.password = fresh;
  EXPECT_TRUE(openVault(renewed).logon());
}

TEST(Logon, OnlyLdapAndCyberArkLogonsTakeAChangeOfPassword) {
  VaultSim vault(withArgs({}));
  for (const auto& [type, changes] :
       {std::pair{AuthType::Ldap, true}, std::pair{AuthType::CyberArk, true},
        std::pair{AuthType::Radius, false}, std::pair{AuthType::Identity, false},
        std::pair{AuthType::OAuth2, false}}) {
    SCOPED_TRACE(static_cast<int>(type));
    VaultSettings settings = settingsFor(vault, type);
    settings.identityUrl = vault.url();
    settings.changePassword = true;
    int asked = 0;
    Vault client = openVault(settings);
    const std::size_t before = vault.requests().size();
    const auto logon = client.logon(LogonDialog{.newPassword = [&](std::string_view) {
      ++asked;
      return std::optional<std::string>();
    }});
    // Either way nothing is sent without the new password: never a logon that changes nothing.
    ASSERT_FALSE(logon);
    EXPECT_EQ(vault.requests().size(), before);
    EXPECT_EQ(asked, changes ? 1 : 0);
    EXPECT_THAT(describe(logon.error()), HasSubstr(changes ? "asks for it on a terminal"
                                                           : "only LDAP and CyberArk logons can change"));
  }
}

TEST(Logon, AnythingButAJsonStringIsNoToken) {
  struct Case {
    const char* fault;
    const char* text;
  };
  for (const Case& c :
       {Case{"html", "HTTP 500"}, Case{"empty", "HTTP 200, an empty answer instead of a token"},
        Case{"truncated", "HTTP 200, an answer that is not a token"},
        Case{"error:PASWS999E", "PASWS999E Injected fault."}, Case{"status:204", "HTTP 204"}}) {
    SCOPED_TRACE(c.fault);
    VaultSim vault(withArgs({"--fault", std::string("POST:/PasswordVault/API/Auth/*=") + c.fault}));
    Vault client = openVault(settingsFor(vault));
    const auto logon = client.logon();
    ASSERT_FALSE(logon);
    EXPECT_EQ(logon.error().kind, Error::Kind::Logon);
    EXPECT_THAT(describe(logon.error()), HasSubstr(c.text));
    EXPECT_FALSE(client.loggedOn());
    EXPECT_TRUE(client.logoff());
    EXPECT_EQ(vault.requests().size(), 1u);
  }
}

TEST(Logon, WrongPasswordGuides) {
  VaultSim vault(withArgs({}));
  VaultSettings settings = settingsFor(vault);
  settings.password = "not-it";
  Vault client = openVault(settings);
  const auto logon = client.logon();
  ASSERT_FALSE(logon);
  EXPECT_THAT(describe(logon.error()), HasSubstr("PASWS013E"));
  EXPECT_THAT(describe(logon.error()), HasSubstr("check the username, password and authtype settings"));
}

TEST(Logon, UnknownAuthorityPointsAtCacert) {
  VaultSim vault(withArgs({}));
  VaultSettings settings = settingsFor(vault);
  settings.caBundle = "";
  Vault client = openVault(settings);
  const auto logon = client.logon();
  ASSERT_FALSE(logon);
  EXPECT_EQ(logon.error().kind, Error::Kind::Transport);
  EXPECT_THAT(describe(logon.error()), HasSubstr("cacert setting"));
  EXPECT_TRUE(vault.requests().empty());
}

TEST(Timeout, ANeverAnsweredRequestEndsAfterTheTimeout) {
  struct Case {
    const char* fault;
    const char* request;
  };
  for (const Case& c : {Case{"POST:/PasswordVault/API/Auth/*=hang", "POST"},
                        Case{"GET:/PasswordVault/api/Safes=hang", "GET"}}) {
    SCOPED_TRACE(c.fault);
    VaultSim vault(withArgs({"--fault", c.fault}));
    VaultSettings settings = settingsFor(vault);
    settings.http.timeout = std::chrono::seconds(1);
    Vault client = openVault(settings);
    const auto start = Clock::now();
    Result<void> outcome = client.logon();
    if (outcome) {
      const auto got = client.get("/PasswordVault/api/Safes");
      outcome = got ? Result<void>() : Result<void>(got.error());
    }
    const double took = secondsSince(start);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, Error::Kind::Timeout);
    EXPECT_THAT(describe(outcome.error()),
                HasSubstr(std::string("the vault did not answer within 1 seconds: ") + c.request + " " +
                          vault.url()));
    EXPECT_LT(took, 4.0);
    EXPECT_FALSE(outcome.error().outcomeUnknown);
  }
}

TEST(Retries, GetRidesOutBusyAnswersAndDroppedConnections) {
  struct Case {
    const char* fault;
    long gets;
    long status;  // of the answer the caller gets; 0: none
  };
  for (const Case& c : {Case{"busy:0#2", 3, 200}, Case{"drop#2", 3, 200}, Case{"close#1", 2, 200},
                        Case{"status:502#1", 2, 200}, Case{"busy:0", 3, 503}, Case{"drop", 3, 0},
                        Case{"busy:11", 1, 503}, Case{"status:500", 1, 500}, Case{"error", 1, 500}}) {
    SCOPED_TRACE(c.fault);
    VaultSim vault(withArgs({"--fault", std::string("GET:/PasswordVault/api/Safes=") + c.fault}));
    Vault client = openVault(settingsFor(vault));
    ASSERT_TRUE(client.logon());
    const auto got = client.get("/PasswordVault/api/Safes");
    const auto lines = targets(vault);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "GET /PasswordVault/api/Safes"), c.gets);
    EXPECT_EQ(got ? got.value().status : 0, c.status);
    if (!got) {
      EXPECT_FALSE(got.error().outcomeUnknown);
    }
  }
}

TEST(Retries, DefaultPausesAreHalfASecondThenOne) {
  VaultSim vault(withArgs({"--fault", "GET:/PasswordVault/api/Safes=status:503#2"}));
  Vault client = openVault(settingsFor(vault));
  ASSERT_TRUE(client.logon());
  const auto start = Clock::now();
  const auto got = client.get("/PasswordVault/api/Safes");
  const double took = secondsSince(start);
  ASSERT_TRUE(got);
  EXPECT_EQ(got.value().status, 200);
  EXPECT_GE(took, 1.5);
  EXPECT_LT(took, 3.5);
}

TEST(Retries, ChangesAreSentExactlyOnce) {
  struct Case {
    const char* fault;
    bool unknown;  // no answer: the outcome is unknown
    long status;
  };
  for (const Case& c : {Case{"close", true, 0}, Case{"drop", true, 0}, Case{"status:503", false, 503},
                        Case{"busy:0", false, 503}}) {
    SCOPED_TRACE(c.fault);
    VaultSim vault(withArgs({"--fault", std::string("*:/PasswordVault/api/Accounts/20_1*=") + c.fault}));
    Vault client = openVault(settingsFor(vault));
    ASSERT_TRUE(client.logon());  // the change goes over the logon's connection, reused
    const std::string update = "/PasswordVault/api/Accounts/20_1/Password/Update";
    const std::vector<std::pair<std::string, Result<Answer>>> sent = {
        {"POST " + update, client.post(update, R"({"NewCredentials":"x"})")},
        {"PATCH /PasswordVault/api/Accounts/20_1", client.patch("/PasswordVault/api/Accounts/20_1", "[]")},
        {"DELETE /PasswordVault/api/Accounts/20_1", client.remove("/PasswordVault/api/Accounts/20_1")}};
    const auto lines = targets(vault);
    for (const auto& [request, result] : sent) {
      SCOPED_TRACE(request);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), request), 1);
      ASSERT_EQ(result.ok(), !c.unknown);
      if (c.unknown) {
        EXPECT_TRUE(result.error().outcomeUnknown);
        EXPECT_THAT(describe(result.error()), HasSubstr("the outcome is unknown"));
      } else {
        EXPECT_EQ(result.value().status, c.status);
      }
    }
  }
}

}  // namespace
}  // namespace morvath::cyberark

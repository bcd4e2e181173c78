// Creating record pairs and storing MFA secrets end to end: createaccount,
// onboard and putmfa against the stand-in vault.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/settings.hpp"
#include "cyberark/passwords.hpp"
#include "cyberark/requests.hpp"
#include "support/process.hpp"
#include "support/same_secret.hpp"
#include "support/temp_home.hpp"
#include "support/vault/vault_client.hpp"
#include "support/vaultsim.hpp"
#include "support/xserver.hpp"

namespace morvath::test {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char* kSecret = "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP";
constexpr const char* kLongPassword = "Str0ng!Passw0rd#2026";

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

VaultSimOptions generated(int accounts) {
  VaultSimOptions options;
  options.generate = accounts;
  return options;
}

ProcessOptions withSafe(std::string safe = "AWS-Root", std::string stdinText = "") {
  ProcessOptions options;
  options.setEnv["SAFE"] = std::move(safe);
  options.stdinText = std::move(stdinText);
  return options;
}

// Requests that create records.
int creations(const VaultSim& vault) {
  int count = 0;
  for (const auto& line : vault.requests()) count += line.rfind("POST /PasswordVault/api/Accounts? ", 0) == 0;
  return count;
}

// The cached account list.
nlohmann::json cachedAccounts(const TempHome& home) {
  return nlohmann::json::parse(slurp(home.path() / ".accounts.cache"))["CacheObj"]["value"];
}

const nlohmann::json* findRecord(const nlohmann::json& list, std::string_view platform,
                                 std::string_view number) {
  for (const auto& record : list) {
    if (record["platformId"] == platform && record["platformAccountProperties"]["AWSAccountId"] == number)
      return &record;
  }
  return nullptr;
}

// Reads a stored secret back through the vault's own retrieval.
std::string storedSecret(const VaultSim& vault, const std::string& id) {
  settings::reset();
  settings::setFlagValue("cyberarkurl", vault.url());
  settings::setFlagValue("cacert", vault.caFile().string());
  const auto token = cyberark::logOnFromSettings(vault.user(), vault.password());
  return cyberark::getPassword(token, id).value().str();
}

TEST(CreateAccount, RefusedInputsSendNoCreationRequest) {
  VaultSim vault(generated(1));
  TempHome home;
  const auto missing =
      runMorvath(vault, home, {"createaccount", "--rootacct", "r@x", "--accountname", "n"}, withSafe());
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr(R"(required flag(s) "accountnum", "accountpassword" not set)"));
  EXPECT_TRUE(vault.requests().empty());

  struct Case {
    std::string safe, number, name, message;
  };
  for (const auto& c : std::vector<Case>{
           {"Prod-S", "123456789012", "prod", "Quitting."},
           {"-S", "123456789012", "prod", "Quitting."},
           {"AWS-Root", "12345678901", "prod",
            "AWS Account ID must be a 12 digit number - found 12345678901"},
           {"AWS-Root", "1234 5678 9012", "prod",
            "AWS Account ID must be a 12 digit number - found 1234 5678 9012"},
           {"AWS-Root", "123456789012", "my prod",
            "AWS Account Name must only contain Letters/Numbers and '_' or '-' "},
           {"AWS-Root", "123456789012", "prod.main", "AWS Account Name must only contain Letters/Numbers"}}) {
    const auto r = runMorvath(vault, home,
                              {"createaccount", "--rootacct", "r@x", "--accountname", c.name, "--accountnum",
                               c.number, "--accountpassword", kLongPassword},
                              withSafe(c.safe));
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    if (c.message == "Quitting.") {
      EXPECT_THAT(r.out, HasSubstr("Safe prefix " + c.safe +
                                   " has the '-S' suffixSafe prefix should be the MFA/root not the password "
                                   "safe. Please select a different safe.\n"));
    }
  }
  // Refused before the logon: the vault sees nothing at all.
  EXPECT_TRUE(vault.requests().empty());
}

TEST(CreateAccount, CreatesThePairStoresThePasswordAndGrowsTheCacheByTwo) {
  VaultSim vault(generated(2));
  TempHome home;
  ASSERT_EQ(runMorvath(vault, home, {"list"}).status, 0);
  const auto before = cachedAccounts(home).size();

  const auto r = runMorvath(vault, home,
                            {"createaccount", "--rootacct", "root@new.example", "--accountname", "Új_fiók-1",
                             "--accountnum", "000011112222", "--accountpassword", kLongPassword},
                            withSafe());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Successfully created Cyberark account\nVault ID : "));
  const auto cached = cachedAccounts(home);
  ASSERT_EQ(cached.size(), before + 2);
  const auto& password = cached[before];
  const auto& mfa = cached[before + 1];
  EXPECT_EQ(password["platformId"], "Halvorn-AWSWebConsole");
  EXPECT_EQ(password["safeName"], "AWS-Root");
  EXPECT_EQ(password["address"], "console.aws.amazon.com");
  EXPECT_EQ(mfa["platformId"], "Halvorn-AWS-MFA");
  EXPECT_EQ(mfa["safeName"], "AWS-Root-S");
  EXPECT_EQ(mfa["userName"], "root@new.example");
  // The display lists the password record first.
  const std::string passwordId = password["id"], mfaId = mfa["id"];
  EXPECT_THAT(r.out, HasSubstr("Vault ID : " + passwordId +
                               "\nSafe : AWS-Root\nAWS Account Name : Új_fiók-1\n"
                               "AWS Account : 000011112222\n\nVault ID : " +
                               mfaId));
  EXPECT_TRUE(sameSecret(storedSecret(vault, passwordId), kLongPassword));
  EXPECT_TRUE(sameSecret(storedSecret(vault, mfaId), ""));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr(kLongPassword)));
}

TEST(CreateAccount, FailedMfaRecordLeavesThePasswordRecordInVaultAndCache) {
  // The MFA safe "Solo-S" does not exist, so only the password record can be made.
  VaultSimOptions options;
  options.dataJson = R"({"safes":[{"SafeUrlId":"Solo","SafeName":"Solo","Description":"","Location":"\\"}]})";
  VaultSim vault(options);
  TempHome home;
  const auto r = runMorvath(vault, home,
                            {"createaccount", "--rootacct", "root@solo.example", "--accountname", "solo",
                             "--accountnum", "123412341234", "--accountpassword", kLongPassword},
                            withSafe("Solo"));
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("Error creating account pairs in CyberArk\n"));
  EXPECT_THAT(r.err, HasSubstr("Error on MFA Account creation."));
  EXPECT_EQ(creations(vault), 2);
  const auto cached = cachedAccounts(home);
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0]["safeName"], "Solo");
  // The record left behind is named, with what completes or removes it.
  const std::string id = cached[0]["id"];
  const std::string finish =
      "complete the pair with `morvath putmfa -s 123412341234`, or remove the record with "
      "`morvath deleteaccount -s 123412341234` and create the pair again";
  EXPECT_THAT(r.err,
              HasSubstr("The password record " + id + " (" + cached[0]["name"].get<std::string>() +
                        " in safe Solo) of AWS account 123412341234 now exists without its MFA record: "));
  EXPECT_THAT(r.err, HasSubstr("PASWS158E"));
  EXPECT_THAT(r.err, HasSubstr(finish));

  // A second run, createaccount or onboard, is refused for it and says the same.
  for (const std::string command : {"createaccount", "onboard"}) {
    std::vector<std::string> args = {command,      "--rootacct",   "root@solo.example", "--accountname",
                                     "solo",       "--accountnum", "123412341234",      "--accountpassword",
                                     kLongPassword};
    if (command == "onboard") args.insert(args.end(), {"--mfasecret", kSecret, "--nopause"});
    const auto again = runMorvath(vault, home, args, withSafe("Solo"));
    EXPECT_EQ(again.status, 1) << command;
    EXPECT_THAT(again.err,
                HasSubstr("AWS account 123412341234 has only a password record in the vault (" + id +
                          " in safe Solo), the first half of a pair; nothing created: " + finish))
        << command;
  }
  EXPECT_EQ(creations(vault), 2);

  // putmfa, whose MFA record is refused the same way, names the record that stands alone.
  const auto put =
      runMorvath(vault, home, {"putmfa", "-s", "123412341234", "--mfasecret", kSecret}, withSafe("Solo"));
  EXPECT_EQ(put.status, 1);
  EXPECT_THAT(put.err,
              HasSubstr("The password record " + id + " (" + cached[0]["name"].get<std::string>() +
                        " in safe Solo) of AWS account 123412341234 still stands without its MFA record: "));
  EXPECT_THAT(put.err, HasSubstr(finish));
  EXPECT_THAT(put.out + put.err, Not(HasSubstr(kSecret)));
}

TEST(Onboard, UnattendedStoresBothSecretsWithoutPromptOrLoop) {
  VaultSim vault(generated(1));
  TempHome home;
  const auto r =
      runMorvath(vault, home,
                 {"onboard", "--nopause", "--rootacct", "root@un.example", "--accountname", "unattended",
                  "--accountnum", "555566667777", "--accountpassword", "short", "--mfasecret", kSecret},
                 withSafe());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, Not(HasSubstr("Press <Enter>")));
  EXPECT_THAT(r.out, Not(HasSubstr("clipboard")));
  EXPECT_THAT(r.out,
              HasSubstr("MFA Secret for Root Account :root@un.example\nAWS Account Number : 555566667777\n"
                        "AWS Account Name :unattended\n"));
  const auto cached = cachedAccounts(home);
  const auto* password = findRecord(cached, "Halvorn-AWSWebConsole", "555566667777");
  const auto* mfa = findRecord(cached, "Halvorn-AWS-MFA", "555566667777");
  ASSERT_TRUE(password && mfa);
  // Unattended mode stores the supplied password even when it is short.
  EXPECT_TRUE(sameSecret(storedSecret(vault, (*password)["id"]), "short"));
  EXPECT_TRUE(sameSecret(storedSecret(vault, (*mfa)["id"]), kSecret));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr(kSecret)));
}

TEST(Onboard, GuidedModeReplacesAShortPasswordAndHandsItOver) {
  const auto x = XServer::startXvfb(64, 64);
  VaultSim vault(generated(1));
  TempHome home;
  auto options = withSafe("AWS-Root", "\n");
  options.setEnv["DISPLAY"] = x->display();
  options.timeout = std::chrono::seconds(6);  // the code loop runs until it is stopped
  options.setEnv["CLIPBOARDTIMEOUT"] = "0";   // no clearing helper outlives the test
  const std::string supplied = "fourteen-bytes";
  const auto r =
      runMorvath(vault, home,
                 {"onboard", "--rootacct", "root@guided.example", "--accountname", "guided", "--accountnum",
                  "888899990000", "--accountpassword", supplied, "--mfasecret", kSecret},
                 options);
  EXPECT_TRUE(r.timedOut);
  EXPECT_THAT(r.out,
              HasSubstr("Generating account Password\n"
                        "AWS Root email delivered to your local OS clipboard - [ root@guided.example ]\n"
                        "Press <Enter> to continue\nPassword delivered to your local OS clipboard\n"));
  EXPECT_THAT(r.out, HasSubstr("MFA is updated in your clipboard for easy pasting\n"));
  const auto cached = cachedAccounts(home);
  const auto* password = findRecord(cached, "Halvorn-AWSWebConsole", "888899990000");
  ASSERT_TRUE(password);
  const std::string stored = storedSecret(vault, (*password)["id"]);
  EXPECT_FALSE(stored == supplied) << "the short password was replaced";
  EXPECT_GE(stored.size(), 20u);
  EXPECT_LE(stored.size(), 25u);
  EXPECT_THAT(r.out + r.err, Not(HasSubstr(stored)));
}

// Account 111122223333 has its pair, 222233334444 only its password record and
// 333344445555 only its MFA record.
constexpr const char* kMfaData = R"({"accounts":[
  {"id":"40_1","name":"pair","userName":"root@pair.example","platformId":"Halvorn-AWSWebConsole",
   "safeName":"AWS-Root","platformAccountProperties":{"AWSAccountId":"111122223333","AccountName":"pair"}},
  {"id":"40_2","name":"pair","userName":"root@pair.example","platformId":"Halvorn-AWS-MFA",
   "safeName":"AWS-Root-S","platformAccountProperties":{"AWSAccountId":"111122223333","AccountName":"pair"}},
  {"id":"40_3","name":"lonepw","userName":"root@lonepw.example","platformId":"Halvorn-AWSWebConsole",
   "safeName":"AWS-Root","platformAccountProperties":{"AWSAccountId":"222233334444","AccountName":"lonepw"}},
  {"id":"40_4","name":"lonemfa","userName":"root@lonemfa.example","platformId":"Halvorn-AWS-MFA",
   "safeName":"AWS-Root-S","platformAccountProperties":{"AWSAccountId":"333344445555","AccountName":"lonemfa"}}]})";

TEST(PutMfa, CreatesAMissingMfaRecordUpdatesAPairAndRefusesALoneMfaRecord) {
  VaultSimOptions data;
  data.dataJson = kMfaData;
  VaultSim vault(data);
  TempHome home;
  auto options = withSafe();
  options.timeout = std::chrono::seconds(4);  // the code loop runs until it is stopped
  const std::string otherSecret = "A" + std::string(kSecret).substr(1);

  // The pair: nothing is created, the MFA record's secret is replaced.
  const auto pair =
      runMorvath(vault, home, {"putmfa", "-s", "111122223333", "--mfasecret", kSecret}, options);
  EXPECT_TRUE(pair.timedOut) << pair.err;
  EXPECT_THAT(pair.out, HasSubstr("MFA Secret for Root Account :root@pair.example\n"
                                  "AWS Account Number : 111122223333\nAWS Account Name :pair\n"));
  EXPECT_THAT(pair.out, Not(HasSubstr("Issued by")));
  EXPECT_TRUE(sameSecret(storedSecret(vault, "40_2"), kSecret));
  EXPECT_EQ(creations(vault), 0);

  // The MFA record alone: refused without --single, updated with -1.
  const auto refused =
      runMorvath(vault, home, {"putmfa", "-s", "333344445555", "--mfasecret", kSecret}, options);
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err,
              HasSubstr("MFA found but, password account is not.   Manual intervention required."));
  EXPECT_TRUE(sameSecret(storedSecret(vault, "40_4"), ""));
  const auto single =
      runMorvath(vault, home, {"putmfa", "-s", "333344445555", "-1", "--mfasecret", otherSecret}, options);
  EXPECT_TRUE(single.timedOut) << single.err;
  EXPECT_TRUE(sameSecret(storedSecret(vault, "40_4"), otherSecret));

  // The password record alone: its MFA record is made in the MFA safe first.
  const auto created =
      runMorvath(vault, home, {"putmfa", "-s", "222233334444", "--mfasecret", kSecret}, options);
  EXPECT_TRUE(created.timedOut) << created.err;
  EXPECT_THAT(created.err, HasSubstr("Password Account found for account 222233334444"));
  EXPECT_EQ(creations(vault), 1);
  const auto cached = cachedAccounts(home);
  ASSERT_EQ(cached.size(), 5u);
  const auto& made = cached.back();
  EXPECT_EQ(made["platformId"], "Halvorn-AWS-MFA");
  EXPECT_EQ(made["safeName"], "AWS-Root-S");
  EXPECT_EQ(made["userName"], "root@lonepw.example");
  EXPECT_EQ(made["platformAccountProperties"]["AWSAccountId"], "222233334444");
  EXPECT_EQ(made["platformAccountProperties"]["AccountName"], "lonepw");
  EXPECT_TRUE(sameSecret(storedSecret(vault, made["id"]), kSecret));
  for (const auto* r : {&pair, &single, &created}) EXPECT_THAT(r->out + r->err, Not(HasSubstr(kSecret)));
}

TEST(PutMfa, ReadsTheSecretFromAQrCodeOnTheSecondScreen) {
  const auto x = XServer::startDualHead();
  VaultSim vault(generated(1));
  TempHome home;
  ASSERT_EQ(runMorvath(vault, home, {"list"}).status, 0);
  const auto cached = cachedAccounts(home);
  const std::string number = cached[0]["platformAccountProperties"]["AWSAccountId"];
  const auto* mfa = findRecord(cached, "Halvorn-AWS-MFA", number);
  ASSERT_TRUE(mfa);

  const std::string uri = std::string("otpauth://totp/Amazon%20Web%20Services:root-account-mfa-device@") +
                          number + "?secret=" + kSecret + "&issuer=Amazon%20Web%20Services";
  x->paint({{x->makeQr(uri), 1, 200, 100}});
  auto options = withSafe("AWS-Root", "\n");
  options.setEnv["DISPLAY"] = x->display();
  options.timeout = std::chrono::seconds(8);
  const auto r = runMorvath(vault, home, {"putmfa", "-s", number}, options);
  EXPECT_TRUE(r.timedOut) << r.err;
  EXPECT_THAT(r.err, HasSubstr("empty TOTP string input use QR code"));
  EXPECT_THAT(r.out, HasSubstr("Issued by : Amazon Web Services\n"));
  EXPECT_TRUE(sameSecret(storedSecret(vault, (*mfa)["id"]), kSecret));
}

TEST(PutMfa, NoReachableDisplayIsACaptureFailure) {
  VaultSim vault(generated(1));
  TempHome home;
  ASSERT_EQ(runMorvath(vault, home, {"list"}).status, 0);
  const std::string number = cachedAccounts(home)[0]["platformAccountProperties"]["AWSAccountId"];
  auto options = withSafe("AWS-Root", "\n");
  options.unsetEnv.push_back("DISPLAY");
  const auto r = runMorvath(vault, home, {"putmfa", "-s", number}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("empty TOTP string input use QR code"));
  EXPECT_THAT(r.err, HasSubstr("Unable to retrieve TOTP.  Is the QR code visible on screen?"));
  EXPECT_EQ(creations(vault), 0);
}

// A second record pair for an AWS account splits its secrets between them.
TEST(CreateAccount, AnAccountNumberThatAlreadyHasRecordsIsRefused) {
  VaultSimOptions data;
  data.dataJson = kMfaData;
  VaultSim vault(data);
  TempHome home;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"createaccount", "--rootacct", "r@x", "--accountname", "again",
                                 "--accountnum", "111122223333", "--accountpassword", kLongPassword},
        {"onboard", "--nopause", "--rootacct", "r@x", "--accountname", "again", "--accountnum",
         "111122223333", "--accountpassword", kLongPassword, "--mfasecret", kSecret}}) {
    const auto r = runMorvath(vault, home, args, withSafe());
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_THAT(r.err, HasSubstr("AWS account 111122223333 already has records in the vault (40_1, 40_2); "
                                 "nothing created. See morvath audit -s 111122223333"));
  }
  EXPECT_EQ(creations(vault), 0);
}

// The vault refuses a second record of one name in a safe: a new pair named
// like a record of its safes is refused before either record is made.
TEST(CreateAccount, ANameTakenInThePairsSafesIsRefused) {
  VaultSimOptions data;
  data.dataJson = kMfaData;
  VaultSim vault(data);
  TempHome home;
  for (const auto& [name, holder] :
       {std::pair{"PAIR", "AWS-Root by record 40_1"}, std::pair{"lonemfa", "AWS-Root-S by record 40_4"}}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"createaccount", "--rootacct", "r@x", "--accountname", name,
                                   "--accountnum", "999988887777", "--accountpassword", kLongPassword},
          {"onboard", "--nopause", "--rootacct", "r@x", "--accountname", name, "--accountnum", "999988887777",
           "--accountpassword", kLongPassword, "--mfasecret", kSecret}}) {
      const auto r = runMorvath(vault, home, args, withSafe());
      EXPECT_EQ(r.status, 1) << args[0] << " " << name;
      EXPECT_THAT(r.err, HasSubstr(std::string("is taken in safe ") + holder)) << args[0];
      EXPECT_THAT(r.err, HasSubstr("nothing created")) << args[0];
    }
  }
  EXPECT_EQ(creations(vault), 0);
}

// Whatever way it arrives, a secret is checked before the vault is asked anything.
TEST(PutMfa, AMalformedSecretIsRefusedBeforeAnyRequest) {
  VaultSimOptions data;
  data.dataJson = kMfaData;
  VaultSim vault(data);
  TempHome home;
  const std::string secret = kSecret;
  const struct {
    std::string secret;
    std::string problem;
  } cases[] = {
      {secret.substr(0, 32), "the TOTP secret has 32 characters instead of 64"},
      {secret + "AB", "the TOTP secret has 66 characters instead of 64"},
      {secret.substr(0, 10) + "8" + secret.substr(11),
       "the TOTP secret is not Base32: illegal base32 data at input byte 10"},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"putmfa", "-s", "111122223333", "--mfasecret", c.secret},
          {"onboard", "--rootacct", "r@x", "--accountname", "fresh", "--accountnum", "999988887777",
           "--accountpassword", kLongPassword, "--mfasecret", c.secret, "--nopause"}}) {
      const auto r = runMorvath(vault, home, args, withSafe());
      EXPECT_EQ(r.status, 1) << args[0];
      EXPECT_THAT(r.err, HasSubstr("MFA secret refused, nothing sent: " + c.problem)) << args[0];
      EXPECT_THAT(r.out + r.err, Not(HasSubstr(c.secret)));
    }
  }
  EXPECT_TRUE(vault.requests().empty());
}

// Two consoles open: the other account's enrolment code must not be stored
// silently. A code asking for codes the loop cannot make is refused.
TEST(PutMfa, AnEnrolmentCodeOfAnotherAccountOrOfOtherCodesIsNotStored) {
  const auto x = XServer::startXvfb(640, 480);
  VaultSimOptions data;
  data.dataJson = kMfaData;
  VaultSim vault(data);
  TempHome home;
  const auto uri = [](const std::string& number, const std::string& extra) {
    return "otpauth://totp/Amazon%20Web%20Services:root-account-mfa-device@" + number + "?secret=" + kSecret +
           "&issuer=Amazon%20Web%20Services" + extra;
  };
  const struct {
    std::string uri;
    std::string args;                // the search
    std::vector<ProcessStep> typed;  // on a terminal, when not empty
    std::string error;
  } cases[] = {
      {uri("999999999999", ""),
       "222233334444",
       {},
       "The enrolment code is for AWS account 999999999999, not for AWS account 222233334444; nothing "
       "stored"},
      {uri("999999999999", ""),
       "111122223333",
       {{"TOTP string or <Enter>", "\n"}, {"all the same? [ Yes/No ] -> ", "\n"}},
       "MFA secret not stored."},
      {uri("222233334444", "&algorithm=SHA256"),
       "222233334444",
       {},
       "enrolment code refused: algorithm=SHA256 (only SHA1 codes are shown)"},
      {uri("222233334444", "&period=60"),
       "222233334444",
       {},
       "enrolment code refused: period=60 (only 30-second codes are shown)"},
  };
  for (const auto& c : cases) {
    x->paint({{x->makeQr(c.uri), 0, 100, 100}});
    auto options = withSafe("AWS-Root", "\n");
    options.setEnv["DISPLAY"] = x->display();
    if (!c.typed.empty()) {
      options.terminal = true;
      options.steps = c.typed;
      options.stdinText.clear();
    }
    const auto r = runMorvath(vault, home, {"putmfa", "-y", "-s", c.args}, options);
    EXPECT_EQ(r.status, 1) << c.error << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.error));
    EXPECT_THAT(r.out + r.err, Not(HasSubstr(kSecret)));
  }
  EXPECT_EQ(creations(vault), 0);
  EXPECT_TRUE(sameSecret(storedSecret(vault, "40_2"), ""));
}

// Replacing a working secret locks the root user out: on a terminal it is asked first.
TEST(PutMfa, OnATerminalReplacingAStoredSecretIsAskedFirst) {
  VaultSimOptions data;
  data.dataJson = kMfaData;
  VaultSim vault(data);
  TempHome home;
  auto options = withSafe();
  options.timeout = std::chrono::seconds(8);  // the code loop runs until it is stopped
  const std::string other = "A" + std::string(kSecret).substr(1);
  // No terminal: stored without a question, as scripts expect.
  EXPECT_TRUE(
      runMorvath(vault, home, {"putmfa", "-s", "111122223333", "--mfasecret", kSecret}, options).timedOut);
  ASSERT_TRUE(sameSecret(storedSecret(vault, "40_2"), kSecret));

  const std::string question = "already holds a TOTP secret. Replace it? [ Yes/No ] -> ";
  options.terminal = true;
  options.steps = {{question, "no\n"}};
  const auto kept = runMorvath(vault, home, {"putmfa", "-s", "111122223333", "--mfasecret", other}, options);
  EXPECT_EQ(kept.status, 1);
  EXPECT_THAT(kept.out, HasSubstr("The MFA record of AWS account 111122223333 " + question));
  EXPECT_THAT(kept.err, HasSubstr("MFA secret not replaced."));
  EXPECT_TRUE(sameSecret(storedSecret(vault, "40_2"), kSecret));

  options.steps = {{question, "yes\n"}};
  EXPECT_TRUE(
      runMorvath(vault, home, {"putmfa", "-s", "111122223333", "--mfasecret", other}, options).timedOut);
  EXPECT_TRUE(sameSecret(storedSecret(vault, "40_2"), other));
  // -y skips the question.
  options.steps.clear();
  EXPECT_TRUE(runMorvath(vault, home, {"putmfa", "-y", "-s", "111122223333", "--mfasecret", kSecret}, options)
                  .timedOut);
  EXPECT_TRUE(sameSecret(storedSecret(vault, "40_2"), kSecret));
}

// A secret typed at the capture prompt must not stay on the operator's screen;
// an empty line still leads to the screens.
TEST(PutMfa, OnATerminalATypedSecretIsNotEchoedAndEnterSearchesTheScreens) {
  const auto x = XServer::startXvfb(640, 480);
  const std::string other = "A" + std::string(kSecret).substr(1);
  x->paint({{x->makeQr("otpauth://totp/root-mfa@111122223333?secret=" + other), 0, 100, 100}});
  VaultSimOptions data;
  data.dataJson = kMfaData;
  VaultSim vault(data);
  TempHome home;
  const std::string prompt = "TOTP string or <Enter> to search for a visible QR code on screen : ";
  const struct {
    std::string typed;
    std::string stored;
    bool searched;
  } cases[] = {{std::string(kSecret) + "\n", kSecret, false}, {"\n", other, true}};
  for (const auto& c : cases) {
    auto options = withSafe();
    options.setEnv["DISPLAY"] = x->display();
    options.timeout = std::chrono::seconds(6);  // the code loop runs until it is stopped
    options.terminal = true;
    options.steps = {{prompt, c.typed}};
    const auto r = runMorvath(vault, home, {"putmfa", "-y", "-s", "111122223333"}, options);
    EXPECT_TRUE(r.timedOut) << r.err;
    EXPECT_THAT(r.out, HasSubstr(prompt + "\nMFA Secret for Root Account :root@pair.example\n"));
    EXPECT_EQ(r.err.find("empty TOTP string input use QR code") != std::string::npos, c.searched) << r.err;
    EXPECT_TRUE(sameSecret(storedSecret(vault, "40_2"), c.stored));
    // Compared as positions, so that a failure prints no secret.
    const std::string everything = r.echoed + r.out + r.err;
    EXPECT_EQ(everything.find(kSecret), std::string::npos);
    EXPECT_EQ(everything.find(other), std::string::npos);
  }
}

}  // namespace
}  // namespace morvath::test

// What scripts get from the real binary against the stand-in vault: one JSON
// document alone on standard output, one-shot codes, audit exit statuses and
// the list of records when a search selects too many.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/process.hpp"
#include "support/temp_home.hpp"
#include "support/vault_record.hpp"
#include "support/vaultsim.hpp"

namespace morvath::test {
namespace {

using nlohmann::json;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// accountName is built from the number, so the two records of a pair agree in it. What differs
// within a pair is what the caller passes, such as the names left and right of 444455556666.
json record(const std::string& id, const std::string& number, bool mfa, const std::string& name,
            const std::string& user, const std::string& secret = "JBFHX9CSUMMI2IFV") {
  return vaultRecordJson({.id = id,
                          .number = number,
                          .mfa = mfa,
                          .name = name,
                          .user = user,
                          .accountName = "Team " + number,
                          .secret = secret});
}

// Given to 30_2 alone among the records written out below. A code that equals oathtool's for this
// secret therefore shows that the secret of the selected record was used.
constexpr const char* kSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

// A clean pair whose texts need escaping, a pair whose names differ, and
// generated accounts for volume.
VaultSimOptions scriptingVault() {
  VaultSimOptions o;
  // Each generated account brings a password record and an MFA record. With the four records below
  // the vault holds 2 * 40 + 4 = 84 records of 42 accounts, the numbers the tests expect.
  o.generate = 40;
  // The texts hold quotes, a backslash, angle brackets, an ampersand and a two-byte UTF-8 letter.
  // dump() throws on invalid UTF-8, so the two bytes of that letter must stay together.
  o.dataJson = json{
      {"accounts",
       {record("30_1", "111122223333", false, "Quote \"<&>\" \\ caf\xc3\xa9", "ops-a@corp.test"),
        record("30_2", "111122223333", true, "Quote \"<&>\" \\ caf\xc3\xa9", "ops-a@corp.test", kSecret),
        record("30_3", "444455556666", false, "left", "ops-b@corp.test"),
        record("30_4", "444455556666", true, "right", "ops-b@corp.test")}},
      {"safes",
       {{{"SafeUrlId", "AWS%20Root"},
         {"SafeName", "AWS Root"},
         {"Description", "<main> & co"},
         {"Location",
          "\\"}}}}}.dump();
  return o;
}

// googletest builds a new fixture for each test, so the vault's request log and the home directory
// start afresh there, while the runs within one test share them.
class Scripting : public testing::Test {
 protected:
  ProcessResult morvath(const std::vector<std::string>& args) { return runMorvath(vault, home, args); }
  // Standard output must be one JSON document and nothing else.
  static json document(const ProcessResult& r) {
    EXPECT_THAT(r.out, testing::EndsWith("\n"));
    // With JSON output this line belongs on standard error; in front of the document it would
    // break a script's parser.
    EXPECT_THAT(r.out, Not(HasSubstr("Using config file")));
    return json::parse(r.out);  // throws on anything after the document
  }

  VaultSim vault{scriptingVault()};
  TempHome home;
};

TEST_F(Scripting, ListJsonHoldsEveryRecordOfTheVault) {
  const auto r = morvath({"list", "-o", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Using config file: "));
  const json listed = document(r);

  // jq reads the same document back.
  ProcessOptions feed;
  feed.stdinText = r.out;
  // Parsed values are compared, not texts, because jq writes characters such as < plainly where
  // the binary escapes them.
  const auto jq = runProcess({"jq", "-c", "."}, feed);
  ASSERT_EQ(jq.status, 0) << jq.err;
  EXPECT_EQ(json::parse(jq.out), listed);

  // Every record of the vault, as the cache the run wrote holds it.
  std::ifstream cacheFile(home.path() / ".accounts.cache");
  // The cache lies in this test's own home and was written by the list run above. The loop
  // compares by index, so the listing must also keep the order of the cache.
  const json cached = json::parse(cacheFile)["CacheObj"]["value"];
  // Fatal on purpose: with unequal sizes the loop below would index past the end of the shorter
  // array.
  ASSERT_EQ(listed.size(), cached.size());
  ASSERT_EQ(listed.size(), 84u);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const json& c = cached[i];
    // A record without the property reads as an empty text here, which the listing has to show as
    // null and not as "".
    const std::string sealed = c["platformAccountProperties"].value("RootSealed", "");
    // Comparing json objects ignores the order of their members, so the order is checked on the
    // raw text further down.
    EXPECT_EQ(listed[i], (json{{"id", c["id"]},
                               {"safe", c["safeName"]},
                               {"accountNumber", c["platformAccountProperties"]["AWSAccountId"]},
                               {"userName", c["userName"]},
                               {"name", c["name"]},
                               {"platformId", c["platformId"]},
                               {"sealed", sealed.empty() ? json(nullptr) : json(sealed)}}))
        << i;
  }
  EXPECT_EQ(listed[0]["name"], "Quote \"<&>\" \\ caf\xc3\xa9");
  EXPECT_THAT(r.out, HasSubstr(R"("Quote \"\u003c\u0026\u003e\" \\ café")"));
  EXPECT_THAT(r.out,
              testing::StartsWith(R"([{"id":"30_1","safe":"AWS-Root","accountNumber":)"));  // member order

  // Filters apply as in the text table; nothing selected is an empty array.
  EXPECT_EQ(document(morvath({"list", "--safe", "AWS-Root-S", "-s", "4444", "-o", "json"})).size(), 1u);
  // Compared as exact text, so that neither null nor an empty output could pass for an empty
  // selection.
  EXPECT_EQ(morvath({"list", "-s", "no such text", "-o", "json"}).out, "[]\n");

  const auto text = morvath({"list", "-s", "444455556666"});
  // The text form keeps this line on standard output, unlike the JSON form above.
  EXPECT_THAT(text.out, testing::StartsWith("Using config file: "));
  EXPECT_THAT(text.out, HasSubstr("Accounts List :\n"));

  const auto bad = morvath({"list", "-o", "yaml"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err,
              HasSubstr("invalid argument \"yaml\" for \"-o, --output\" flag: must be one of text, json"));
}

TEST_F(Scripting, ListSafesJson) {
  const auto r = morvath({"listsafes", "--output=json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json safes = document(r);
  // Contains needs an object equal in all members, so the description must come back from its
  // escapes unchanged.
  EXPECT_THAT(safes,
              Contains(json{{"name", "AWS Root"}, {"urlId", "AWS%20Root"}, {"description", "<main> & co"}}));
  // Three members and no more: other properties of a safe, such as its Location, do not get into
  // the listing.
  for (const auto& safe : safes) EXPECT_EQ(safe.size(), 3u);
}

TEST_F(Scripting, AuditJsonAndCheck) {
  // A finding changes the status and adds a summary on standard error, while standard output still
  // carries the whole document.
  const auto all = morvath({"audit", "-o", "json", "--check"});
  EXPECT_EQ(all.status, 1);  // one account has an issue
  EXPECT_THAT(all.err, HasSubstr("Audit found issues in 1 of 42 AWS accounts"));
  const json reports = document(all);
  // One report per account and not per record: 40 generated accounts and the two written out.
  ASSERT_EQ(reports.size(), 42u);
  for (const auto& report : reports) {
    // The blank before the closing bracket is part of the program's text. left and right are the
    // names of 30_3 and 30_4.
    if (report["accountNumber"] == "444455556666")
      EXPECT_EQ(report["issues"], json::array({"Account names do not match [left and right ]"}));
    else
      EXPECT_EQ(report["issues"], json::array()) << report;
  }

  // The text report is unchanged by --check, which only sets the status.
  const auto text = morvath({"audit", "-s", "444455556666", "--check"});
  EXPECT_EQ(text.status, 1);
  EXPECT_THAT(text.out, HasSubstr("\nAudit report for AWS account 444455556666\n"
                                  "  Account names do not match [left and right ]\n"));
  const auto clean = morvath({"audit", "-s", "111122223333", "--check"});
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_THAT(clean.out, HasSubstr("  No issues found.\n"));
  EXPECT_EQ(morvath({"audit", "-s", "444455556666"}).status, 0);  // without --check findings are no failure
}

// The code oathtool gives for the secret at `when` (the secret on standard input).
std::string oathtoolCode(const std::string& secret, std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[64];
  // The time is spelled out with its zone, so oathtool does not read it in the local zone. The
  // text has 23 characters and fits the buffer with its end mark.
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  ProcessOptions options;
  options.stdinText = secret + "\n";
  const auto r = runProcess({"oathtool", "--totp", "-b", "--now", text, "-"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  // Drops the newline; if there were none, find gives npos and the whole output is kept.
  return r.out.substr(0, r.out.find('\n'));
}

TEST_F(Scripting, GetMfaOnceEqualsOathtoolWithoutADisplay) {
  ProcessOptions noDisplay;
  noDisplay.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
  // The run may cross the end of a 30-second step, so the time is taken before and after it and
  // the code of either is accepted. Started at second 59 and ended at 61, the code may belong to
  // the step from 30 or the one from 60.
  const std::time_t before = std::time(nullptr);
  const auto text = runMorvath(vault, home, {"getmfa", "-s", "111122223333", "--once"}, noDisplay);
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(text.status, 0) << text.err;
  // The expression has to match the whole output, so nothing but six digits and a newline may
  // stand there.
  ASSERT_THAT(text.out, testing::MatchesRegex("[0-9]{6}\n"));
  const std::string code = text.out.substr(0, 6);
  EXPECT_THAT(code, testing::AnyOf(oathtoolCode(kSecret, before), oathtoolCode(kSecret, after)));
  EXPECT_THAT(text.err,
              HasSubstr("AWS Account Number : 111122223333\n"));  // the account, off standard output
  EXPECT_THAT(text.err, Not(HasSubstr(kSecret)));

  const std::time_t start = std::time(nullptr);
  const auto asJson =
      runMorvath(vault, home, {"getmfa", "-s", "111122223333", "--once", "-o", "json"}, noDisplay);
  const std::time_t end = std::time(nullptr);
  ASSERT_EQ(asJson.status, 0) << asJson.err;
  const json shown = document(asJson);
  ASSERT_EQ(shown.size(), 2u);
  const std::int64_t remaining = shown["remaining"];
  // At second t the step has 30 - t % 30 seconds left: 30 at t = 60 and 1 at t = 89, never 0.
  EXPECT_GE(remaining, 1);
  EXPECT_LE(remaining, 30);
  // The code is the one of the step the remaining seconds belong to.
  bool consistent = false;
  // Tries each second of the run, since the binary read its clock at one of them. At t = 65 it
  // must have said 25 seconds and the code of that moment. oathtool is started only where the
  // seconds agree.
  for (std::time_t t = start; t <= end; ++t)
    consistent = consistent || (30 - t % 30 == remaining && shown["code"] == oathtoolCode(kSecret, t));
  EXPECT_TRUE(consistent) << asJson.out;

  // Without --once the command keeps showing codes, which could not be one JSON document; it is
  // refused with standard output left empty.
  const auto loopJson = morvath({"getmfa", "-s", "111122223333", "-o", "json"});
  EXPECT_EQ(loopJson.status, 1);
  EXPECT_THAT(loopJson.err, HasSubstr("--output json needs --once"));
  EXPECT_EQ(loopJson.out, "");

  // Only a password record matches: no code, and a script must see the failure.
  const auto none = morvath({"getmfa", "-s", "30_3", "--once"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_THAT(none.err, HasSubstr("No MFA token found."));
}

TEST_F(Scripting, SeveralSelectedRecordsAreListed) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> ids;
  };
  // corp.test occurs in the user names of all four written-out records. getpassword narrows them
  // to the password records, the other commands list all four, and -y does not let deleteaccount
  // go on with more than one.
  const std::vector<Case> cases = {
      {{"getpassword", "-s", "corp.test"}, {"30_1", "30_3"}},
      {{"getmfa", "-s", "corp.test"}, {"30_1", "30_2", "30_3", "30_4"}},
      {{"putmfa", "-s", "corp.test"}, {"30_1", "30_2", "30_3", "30_4"}},
      {{"deleteaccount", "-s", "corp.test", "-y"}, {"30_1", "30_2", "30_3", "30_4"}}};
  for (const auto& c : cases) {
    const auto r = morvath(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_THAT(r.err, HasSubstr("The search selected these records; narrow it to one account:\n"))
        << c.args[0];
    // The newline and two blanks in front and the blanks behind pin the id to the first column, so
    // it cannot match inside another text.
    for (const auto& id : c.ids) EXPECT_THAT(r.err, testing::ContainsRegex("\n  " + id + " +AWS-Root")) << id;
  }
  const auto r = morvath({"getpassword", "-s", "corp.test"});
  EXPECT_THAT(r.err, HasSubstr("\n  30_1  AWS-Root  111122223333  Quote \"<&>\" \\ caf\xc3\xa9\n"
                               "  30_3  AWS-Root  444455556666  left\n"));
  // Covers all runs of this test, deleteaccount -y among them.
  for (const auto& request : vault.requests()) EXPECT_THAT(request, Not(HasSubstr("DELETE")));
}

}  // namespace
}  // namespace morvath::test

// Building update requests, the vault id check and the removal of one record
// from the cached list.
#include <gtest/gtest.h>

#include "cyberark/cyberark-accounts-update.hpp"

namespace morvath::cyberark {
namespace {

PasswordVaultAccount record(std::string id, std::string name = "acct") {
  PasswordVaultAccount a;
  a.ID = std::move(id);
  a.Name = std::move(name);
  a.Address = "console.aws.amazon.com";
  a.Username = "root@example.com";
  a.Platformid = std::string(kPasswordPlatform);
  a.Safename = "AWS-Root";
  a.Platformaccount = {"123456789012", "Payments"};
  return a;
}

TEST(UpdateOperations, OnlyTheFourMembersInTheirOrder) {
  struct Case {
    const char* what;
    void (*change)(PasswordVaultAccount&);
    std::vector<std::string> paths;
  };
  const std::vector<Case> cases = {
      {"nothing", [](PasswordVaultAccount&) {}, {}},
      {"name", [](PasswordVaultAccount& a) { a.Name = "new"; }, {"/name"}},
      {"same value again", [](PasswordVaultAccount& a) { a.Name = "acct"; }, {}},
      {"name differing by case", [](PasswordVaultAccount& a) { a.Name = "ACCT"; }, {"/name"}},
      {"account name then name",
       [](PasswordVaultAccount& a) {
         a.Platformaccount.Accountname = "Billing";
         a.Name = "new";
       },
       {"/name", "/platformAccountProperties/AccountName"}},
      {"all four",
       [](PasswordVaultAccount& a) {
         a.Platformaccount = {"210987654321", "Billing"};
         a.Username = "other@example.com";
         a.Name = "new";
       },
       {"/name", "/userName", "/platformAccountProperties/accountnum",
        "/platformAccountProperties/AccountName"}},
      {"members never sent",
       [](PasswordVaultAccount& a) {
         a.Platformid = std::string(kMfaPlatform);
         a.Safename = "AWS-Root-S";
         a.Address = "elsewhere";
         a.Secrettype = "key";
         a.Secretmanagement.AutomaticManagement = true;
       },
       {}},
  };
  const PasswordVaultAccount current = record("20_1");
  for (const auto& c : cases) {
    PasswordVaultAccount desired = current;
    c.change(desired);
    std::vector<std::string> paths;
    for (const auto& op : updateOperations(current, desired)) {
      EXPECT_EQ(op.Op, "Replace") << c.what;
      paths.push_back(op.Path);
    }
    EXPECT_EQ(paths, c.paths) << c.what;
  }
}

TEST(UpdateOperations, ValuesComeFromTheDesiredRecord) {
  PasswordVaultAccount desired = record("20_1");
  desired.Platformaccount.AWSAccountId = "210987654321";
  const auto ops = updateOperations(record("20_1"), desired);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Path, "/platformAccountProperties/accountnum");
  EXPECT_EQ(ops[0].Value, "210987654321");
}

TEST(UpdateOperations, BodyIsABareArray) {
  EXPECT_EQ(encodeOperations({}), "[]");
  EXPECT_EQ(encodeOperations({{.Path = "/name", .Value = "a<b>&\"c\""}, {.Path = "/userName", .Value = ""}}),
            R"([{"op":"Replace","path":"/name","value":"a\u003cb\u003e\u0026\"c\""},)"
            R"({"op":"Replace","path":"/userName","value":""}])");
}

TEST(UpdateAccount, AnotherIdIsRefusedBeforeAnyRequest) {
  // The token points nowhere: a request would fail and end the test program.
  const AuthToken token{"u", "t", "https://127.0.0.1:1"};
  const auto result = UpdateAccount(token, record("20_1"), record("20_2", "new"));
  EXPECT_EQ(result.error, "account ID mismatch unable to update");
  EXPECT_EQ(result.account, PasswordVaultAccount{});
}

TEST(AccountId, VaultIdForm) {
  for (const char* good : {"1_1", "12_3", "1234_5678", "0_0"}) EXPECT_TRUE(validAccountId(good)) << good;
  for (const char* bad : {"", "_", "12_", "_3", "12345_1", "1_12345", "12-3", "12_3_4", " 12_3", "12_3 ",
                          "a_1", "1_%2F", "..%2F1_1"})
    EXPECT_FALSE(validAccountId(bad)) << bad;
}

TEST(RemoveAccountById, TheLastRecordTakesThePlace) {
  struct Case {
    std::vector<std::string> before;
    std::string id;
    std::vector<std::string> after;
    bool removed;
  };
  const std::vector<Case> cases = {
      {{"1_1"}, "1_1", {}, true},
      {{"1_1", "1_2", "1_3"}, "1_1", {"1_3", "1_2"}, true},
      {{"1_1", "1_2", "1_3"}, "1_2", {"1_1", "1_3"}, true},
      {{"1_1", "1_2", "1_3"}, "1_3", {"1_1", "1_2"}, true},
      {{"1_1", "1_2", "1_1"}, "1_1", {"1_1", "1_2"}, true},  // only the first match goes
      {{"1_1", "1_2"}, "1_9", {"1_1", "1_2"}, false},
      {{}, "1_1", {}, false},
  };
  for (const auto& c : cases) {
    PasswordVaultAccounts list;
    list.Count = 7;
    list.Nextlink = "api/Accounts?offset=50&limit=50";
    for (const auto& id : c.before) list.PV.push_back(record(id, "name of " + id));
    EXPECT_EQ(removeAccountById(list, c.id), c.removed) << c.id;
    std::vector<std::string> ids;
    for (const auto& a : list.PV) {
      ids.push_back(a.ID);
      EXPECT_EQ(a.Name, "name of " + a.ID);  // whole records move, not just ids
    }
    EXPECT_EQ(ids, c.after) << c.id;
    EXPECT_EQ(list.Count, 7);
    EXPECT_EQ(list.Nextlink, "api/Accounts?offset=50&limit=50");
  }
}

}  // namespace
}  // namespace morvath::cyberark

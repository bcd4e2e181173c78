// The documents of --output json: members, order and escaping.
#include "cmd/json_results.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace morvath::cmd {
namespace {

TEST(JsonResults, AccountsCarryTheirMembersInOrderEscapedAndTheSealOrNull) {
  cyberark::PasswordVaultAccounts accounts;
  EXPECT_EQ(accountsJson(accounts), "[]\n");
  cyberark::PasswordVaultAccount a;
  a.id = "20_1";
  a.safeName = "AWS-Root";
  a.platformAccount.awsAccountId = "111122223333";
  a.platformAccount.accountName = "not listed";
  a.userName = "root+<a&b>@example.com";
  a.name = "Team \"Blue\"\n";
  a.platformId = "Halvorn-AWSWebConsole";
  a.address = "not listed either";
  a.platformAccount.rootSealed = "2027-01-05";
  accounts.records = {a, cyberark::PasswordVaultAccount{}};
  EXPECT_EQ(accountsJson(accounts),
            R"([{"id":"20_1","safe":"AWS-Root","accountNumber":"111122223333",)"
            R"("userName":"root+\u003ca\u0026b\u003e@example.com","name":"Team \"Blue\"\n",)"
            R"("platformId":"Halvorn-AWSWebConsole","sealed":"2027-01-05"},)"
            R"({"id":"","safe":"","accountNumber":"","userName":"","name":"","platformId":"","sealed":null}])"
            "\n");
}

TEST(JsonResults, SafesAuditAndCode) {
  cyberark::PasswordSafes safes;
  safes.safes = {{.safeUrlId = "AWS%20Root", .safeName = "AWS Root", .description = "d", .location = "\\"}};
  EXPECT_EQ(safesJson(safes), R"([{"name":"AWS Root","urlId":"AWS%20Root","description":"d"}])"
                              "\n");
  EXPECT_EQ(safesJson({}), "[]\n");

  EXPECT_EQ(auditJson({{"111122223333", {}}, {"1", {"a", "b"}}}),
            R"([{"accountNumber":"111122223333","issues":[]},{"accountNumber":"1","issues":["a","b"]}])"
            "\n");
  EXPECT_EQ(auditJson({}), "[]\n");

  EXPECT_EQ(otpJson("012345", 7), R"({"code":"012345","remaining":7})"
                                  "\n");
}

}  // namespace
}  // namespace morvath::cmd

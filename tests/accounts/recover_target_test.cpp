#include "accounts/recover_target.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/platforms.hpp"

namespace morvath::accounts {
namespace {

using Verdict = RecoverChoice::Verdict;

cyberark::PasswordVaultAccount record(std::string number, bool mfa, std::string user = "root@vault.example") {
  cyberark::PasswordVaultAccount r;
  r.id = number + (mfa ? "_2" : "_1");
  r.platformId = mfa ? kMfaPlatform : kPasswordPlatform;
  r.safeName = mfa ? "AWS-Root-S" : "AWS-Root";
  r.name = "Vault-" + number;
  r.userName = std::move(user);
  r.platformAccount.awsAccountId = number;
  r.platformAccount.accountName = "Vault-" + number;
  return r;
}

// 111111111111 active with a pair, 222222222222 active with its password
// record alone, 333333333333 suspended, 444444444444 active with three
// records, 555555555555 active without records or address, 666666666666
// only in the vault, 999999999999 the management account.
struct Fixture {
  std::vector<aws::OrganizationAccount> organization = {
      {"111111111111", "Alpha", "ACTIVE", "root@alpha.example"},
      {"222222222222", "Bravo", "ACTIVE", "root@bravo.example"},
      {"333333333333", "Charlie", "SUSPENDED", "root@charlie.example"},
      {"444444444444", "Delta", "ACTIVE", "root@delta.example"},
      {"555555555555", "Echo", "ACTIVE", ""},
      {"999999999999", "Management", "ACTIVE", "root@management.example"}};
  cyberark::PasswordVaultAccounts records;
  cyberark::AccountMap map;  // points into `records`
  Fixture(const Fixture&) = delete;
  Fixture() {
    records.records = {record("111111111111", false, "ROOT@alpha.example"),
                       record("111111111111", true),
                       record("222222222222", false),
                       record("444444444444", false),
                       record("444444444444", true),
                       record("444444444444", true),
                       record("666666666666", false)};
    std::vector<std::string> leftOut;
    map = cyberark::groupByAccountNumber(records, leftOut);
  }
};

TEST(RecoverTarget, OneActiveMemberWithATidyPairOrNone) {
  const Fixture f;
  struct Case {
    std::string_view search;
    Verdict verdict;
    std::string_view number;
    std::size_t records;
  };
  const Case cases[] = {
      {"nothing-like-it", Verdict::NoMatch, "", 0},
      {"Alpha", Verdict::Chosen, "111111111111", 2},
      {"Vault-1111", Verdict::Chosen, "111111111111", 2},  // matched by its vault records
      {"Bravo", Verdict::Chosen, "222222222222", 1},
      {"Charlie", Verdict::NotActive, "333333333333", 0},
      {"Delta", Verdict::UntidyRecords, "444444444444", 3},
      {"Echo", Verdict::NoAddress, "555555555555", 0},
      {"666666666666", Verdict::NotInOrganization, "666666666666", 0},
      {"Management", Verdict::Management, "999999999999", 0},
      {"a", Verdict::Several, "", 0},
  };
  for (const Case& c : cases) {
    const RecoverChoice choice = chooseRecoverTarget(c.search, f.organization, "999999999999", f.map);
    EXPECT_EQ(choice.verdict, c.verdict) << c.search;
    EXPECT_EQ(choice.number, c.number) << c.search;
    if (c.verdict == Verdict::Chosen || c.verdict == Verdict::UntidyRecords) {
      EXPECT_EQ(choice.records, c.records) << c.search;
    }
    if (c.verdict == Verdict::Chosen) {
      EXPECT_EQ(choice.target.pair.records.size(), c.records) << c.search;
    }
  }
}

// AWS's address is where the reset link goes; the vault's other name is told,
// a difference of case is none, and without AWS's address the vault's serves.
TEST(RecoverTarget, TheOrganizationsAddressWins) {
  Fixture f;
  const RecoverChoice alpha = chooseRecoverTarget("Alpha", f.organization, "999999999999", f.map);
  EXPECT_EQ(alpha.target.rootEmail, "root@alpha.example");
  EXPECT_EQ(alpha.target.otherVaultRootUser, "");
  const RecoverChoice bravo = chooseRecoverTarget("Bravo", f.organization, "999999999999", f.map);
  EXPECT_EQ(bravo.target.rootEmail, "root@bravo.example");
  EXPECT_EQ(bravo.target.otherVaultRootUser, "root@vault.example");

  f.organization[1].email.clear();
  const RecoverChoice fromVault = chooseRecoverTarget("Bravo", f.organization, "999999999999", f.map);
  EXPECT_EQ(fromVault.verdict, Verdict::Chosen);
  EXPECT_EQ(fromVault.target.rootEmail, "root@vault.example");
  EXPECT_EQ(fromVault.target.otherVaultRootUser, "");
}

}  // namespace
}  // namespace morvath::accounts

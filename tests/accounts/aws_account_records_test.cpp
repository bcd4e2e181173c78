#include "accounts/aws_account_records.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "accounts/known_account.hpp"
#include "accounts/platforms.hpp"

namespace morvath::accounts {
namespace {

using cyberark::PasswordVaultAccount;
using cyberark::PasswordVaultAccounts;

// 'P' a password record, 'M' an MFA record, 'O' a record on another platform;
// ids 1_0, 1_1, ... in that order.
PasswordVaultAccounts recordsFrom(std::string_view kinds, const std::string& number = "123456789012") {
  PasswordVaultAccounts list;
  for (const char kind : kinds) {
    PasswordVaultAccount& r = list.records.emplace_back();
    r.id = "1_" + std::to_string(list.records.size() - 1);
    r.platformId = kind == 'P' ? kPasswordPlatform : kind == 'M' ? kMfaPlatform : "WinDomain";
    r.safeName = kind == 'M' ? "AWS-Root-S" : "AWS-Root";
    r.name = "Prod";
    r.platformAccount.awsAccountId = number;
  }
  return list;
}

TEST(AwsAccountRecords, RolesOfTheRecordsWhateverTheirCount) {
  struct Case {
    std::string_view kinds;
    std::optional<std::string> password;  // its id
    std::vector<std::string> mfa;         // their ids
    bool standardPair;
    bool halfMade;
  };
  const Case cases[] = {
      {"", std::nullopt, {}, false, false},
      {"P", "1_0", {}, false, true},
      {"M", std::nullopt, {"1_0"}, false, false},
      {"PM", "1_0", {"1_1"}, true, false},
      {"MP", "1_1", {"1_0"}, true, false},
      {"PO", "1_0", {}, false, false},
      {"PP", "1_0", {}, false, false},
      {"MM", std::nullopt, {"1_0", "1_1"}, false, false},
      {"PMM", "1_0", {"1_1", "1_2"}, false, false},
      {"OMP", "1_2", {"1_1"}, false, false},
  };
  for (const Case& c : cases) {
    const PasswordVaultAccounts list = recordsFrom(c.kinds);
    cyberark::AccountGroup group;
    for (const auto& r : list.records) group.push_back(&r);
    const AwsAccountRecordsView view = recordsOf("123456789012", group);
    const AwsAccountRecords owned{.accountNumber = "123456789012", .all = list.records};
    for (const auto& [password, mfa, pair, half] :
         {std::tuple{view.password(), view.mfa(), view.isStandardPair(), view.halfMade()},
          std::tuple{owned.password(), owned.mfa(), owned.isStandardPair(), owned.halfMade()}}) {
      EXPECT_EQ(password ? std::optional(password->id) : std::nullopt, c.password) << c.kinds;
      std::vector<std::string> ids;
      for (const auto* r : mfa) ids.push_back(r->id);
      EXPECT_EQ(ids, c.mfa) << c.kinds;
      EXPECT_EQ(pair, c.standardPair) << c.kinds;
      EXPECT_EQ(half, c.halfMade) << c.kinds;
    }
    // A pair's changes go to the password record first, whatever the list order.
    std::vector<std::string> expected = c.mfa;
    if (c.password) expected.insert(expected.begin(), *c.password);
    for (const auto& order : {view.passwordThenMfa(), owned.passwordThenMfa()}) {
      std::vector<std::string> ids;
      for (const auto* r : order) ids.push_back(r->id);
      EXPECT_EQ(ids, expected) << c.kinds;
    }
  }
}

TEST(AwsAccountRecords, OneAccountIsOneOrTwoRecordsOfOneNumber) {
  struct Case {
    PasswordVaultAccounts matches;
    std::string refusal;  // empty: accepted
  };
  PasswordVaultAccounts twoAccounts = recordsFrom("P", "111111111111");
  twoAccounts.records.push_back(recordsFrom("M", "222222222222").records.front());
  const Case cases[] = {
      {recordsFrom(""), "Filter returned 0 accounts"},
      {recordsFrom("P"), ""},
      {recordsFrom("M"), ""},
      {recordsFrom("PM"), ""},
      {recordsFrom("MM"), ""},
      {recordsFrom("PMM"), "Filter returned 3 accounts"},
      {twoAccounts, "The matches belong to more than one AWS account"},
  };
  for (const Case& c : cases) {
    const auto one = oneAccount(c.matches);
    if (c.refusal.empty()) {
      ASSERT_TRUE(one) << c.matches.records.size();
      EXPECT_EQ(one.value().all, c.matches.records);
      EXPECT_EQ(one.value().accountNumber, "123456789012");
    } else {
      ASSERT_FALSE(one) << c.refusal;
      EXPECT_EQ(one.error().kind, Error::Kind::Input);
      EXPECT_EQ(lastLine(one.error()), c.refusal);
    }
  }
}

// Which record takes the MFA secret is never guessed among several.
TEST(AwsAccountRecords, TheMfaSecretHolderIsTheOneMfaRecordOrNone) {
  const struct {
    std::string_view kinds;
    std::optional<std::string> holder;  // "": none yet; nullopt: refused
  } cases[] = {{"P", ""},     {"PO", ""},           {"M", "1_0"},         {"PM", "1_1"},
               {"MP", "1_0"}, {"MM", std::nullopt}, {"PMM", std::nullopt}};
  for (const auto& c : cases) {
    const AwsAccountRecords records{.accountNumber = "123456789012", .all = recordsFrom(c.kinds).records};
    const auto holder = mfaSecretHolder(records);
    if (!c.holder) {
      ASSERT_FALSE(holder) << c.kinds;
      EXPECT_EQ(holder.error().kind, Error::Kind::Input);
      EXPECT_NE(lastLine(holder.error()).find("MFA records of AWS account 123456789012"), std::string::npos);
      continue;
    }
    ASSERT_TRUE(holder) << c.kinds;
    EXPECT_EQ(holder.value() ? holder.value()->id : "", *c.holder) << c.kinds;
  }
}

TEST(AwsAccountRecords, MfaSafesAndTheirPasswordSafes) {
  const struct {
    std::string_view safe;
    bool mfa;
    std::optional<std::string> passwordSafe;
  } cases[] = {
      {"AWS-Root-S", true, "AWS-Root"}, {"AWS-Root", false, std::nullopt},   {"-S", true, ""},
      {"S", false, std::nullopt},       {"AWS-Root-s", false, std::nullopt}, {"", false, std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(isMfaSafe(c.safe), c.mfa) << c.safe;
    EXPECT_EQ(passwordSafeFor(c.safe), c.passwordSafe) << c.safe;
  }
  EXPECT_EQ(mfaSafeFor("AWS-Root"), "AWS-Root-S");
  EXPECT_EQ(
      mfaSafeRefusal("A\x1b-S"),
      "Safe prefix A\\x1b-S has the '-S' suffixSafe prefix should be the MFA/root not the password safe. "
      "Please select a different safe.\n");
}

TEST(AwsAccountRecords, KnownNumbersAndTakenPairNames) {
  PasswordVaultAccounts list = recordsFrom("PM", "111111111111");
  list.records.push_back(recordsFrom("P", "222222222222").records.front());
  list.records.back().id = "1_2";
  list.records.back().name = "Other";
  EXPECT_EQ(knownRecords(list, "111111111111").all.size(), 2U);
  EXPECT_TRUE(knownRecords(list, "222222222222").halfMade());
  EXPECT_TRUE(knownRecords(list, "333333333333").empty());
  EXPECT_TRUE(knownRecords(list, "").empty());

  const cyberark::RecordNames names(list);
  // A new pair in AWS-Root takes the name in AWS-Root and in AWS-Root-S.
  EXPECT_EQ(pairNameHolder(names, "AWS-Root", "other")->id, "1_2");
  EXPECT_EQ(pairNameHolder(names, "AWS-Root", "PROD")->id, "1_0");
  list.records[0].safeName = "Elsewhere";
  const cyberark::RecordNames moved(list);
  EXPECT_EQ(pairNameHolder(moved, "AWS-Root", "Prod")->id, "1_1");
  EXPECT_EQ(pairNameHolder(moved, "Fresh", "Prod"), nullptr);
}

}  // namespace
}  // namespace morvath::accounts

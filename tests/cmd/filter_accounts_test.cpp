#include "cmd/filter_accounts.hpp"

#include <gtest/gtest.h>

#include "cmd/exit_request.hpp"

using namespace morvath;
using namespace morvath::cyberark;
using namespace morvath::cmd;

namespace {

PasswordVaultAccount record(std::string id, std::string name, std::string user, std::string platform,
                            std::string safe, std::string number, std::string accountName) {
  PasswordVaultAccount a;
  a.id = std::move(id);
  a.name = std::move(name);
  a.userName = std::move(user);
  a.platformId = std::move(platform);
  a.safeName = std::move(safe);
  a.platformAccount = {std::move(number), std::move(accountName)};
  a.address = "console.aws.amazon.com";  // never searched
  return a;
}

// Two AWS accounts with a record pair each, one record without a number.
PasswordVaultAccounts fixture() {
  PasswordVaultAccounts list;
  list.records = {
      record("12_1", "Prod-root", "root@prod.example", "Halvorn-AWSWebConsole", "AWS", "123456789012",
             "prod"),
      record("12_2", "Prod-mfa", "root@prod.example", "Halvorn-AWS-MFA", "AWS-S", "123456789012", "prod"),
      record("12_3", "Dev-root", "root@dev.example", "Halvorn-AWSWebConsole", "AWS", "123499990000",
             "ABC dev"),
      record("12_4", "Dev-mfa", "root@dev.example", "Halvorn-AWS-MFA", "AWS-S", "123499990000", "ABC dev"),
      record("7_7", "loose", "svc", "WinDomain", "Other", "", ""),
  };
  list.count = 5;
  list.nextLink = "api/Accounts?offset=5";
  return list;
}

std::vector<std::string> ids(const PasswordVaultAccounts& list) {
  std::vector<std::string> result;
  for (const auto& a : list.records) result.push_back(a.id);
  return result;
}

TEST(FilterAccounts, SelectsByAttributesOrSearch) {
  struct Case {
    const char* label;
    AccountFilter filters;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"no filter keeps all", {}, {"12_1", "12_2", "12_3", "12_4", "7_7"}},
      {"first digits of an account number", {.search = "1234"}, {"12_1", "12_2", "12_3", "12_4"}},
      {"search is case-sensitive", {.search = "abc"}, {}},
      {"search in the account name", {.search = "ABC"}, {"12_3", "12_4"}},
      {"search in the user name", {.search = "@prod"}, {"12_1", "12_2"}},
      {"search in the platform", {.search = "MFA"}, {"12_2", "12_4"}},
      {"search in the safe", {.search = "Other"}, {"7_7"}},
      {"search in the id", {.search = "7_"}, {"7_7"}},
      {"address is not searched", {.search = "console"}, {}},
      {"safe with search", {.safe = "AWS", .search = "Prod"}, {"12_1"}},
      {"safe must match whole", {.safe = "AW", .search = "Prod"}, {}},
      {"safe with id inside", {.id = "12_3", .safe = "AWS"}, {"12_3"}},
      {"safe with id outside", {.id = "12_3", .safe = "AWS-S"}, {}},
      {"id is exact", {.id = "12_"}, {}},
      {"mfa record of a pair", {.accountNumber = "123456789012", .platformId = "Halvorn-AWS-MFA"}, {"12_2"}},
      {"account name exact", {.accountName = "ABC dev"}, {"12_3", "12_4"}},
      {"name exact and case-sensitive", {.name = "dev-root"}, {}},
      {"name", {.name = "Dev-root"}, {"12_3"}},
      {"nothing matches", {.search = "zzz"}, {}},
  };
  for (const auto& c : cases) {
    const auto& f = c.filters;
    const PasswordVaultAccounts input = fixture();
    const auto copied = filterAccountsOrEnd(input, f);
    EXPECT_EQ(ids(copied), c.expected) << c.label;
    EXPECT_EQ(copied.count, 0) << c.label;
    EXPECT_EQ(copied.nextLink, "") << c.label;
    EXPECT_EQ(input, fixture()) << c.label;  // the input is not changed

    const auto moved = filterAccountsOrEnd(fixture(), f);
    EXPECT_EQ(moved, copied) << c.label;
  }
}

TEST(FilterAccounts, SearchWithAnAttributeEndsTheProcess) {
  const AccountFilter conflicts[] = {{.id = "12_3", .search = "1234"},
                                     {.accountName = "a", .search = "x"},
                                     {.name = "a", .search = "x"},
                                     {.accountNumber = "1", .search = "x"},
                                     {.platformId = "p", .search = "x"}};
  for (const auto& f : conflicts) {
    ::testing::internal::CaptureStderr();
    try {
      filterAccountsOrEnd(PasswordVaultAccounts{}, f);
      ADD_FAILURE() << "no exit";
    } catch (const ExitRequest& request) {
      EXPECT_EQ(request.status, 1);
    }
    EXPECT_NE(
        ::testing::internal::GetCapturedStderr().find(
            "Fuzzy Search specificed with an attribute search.  Can only perform a single search type."),
        std::string::npos);
  }
}

TEST(KeepGroupsMatching, KeepsOnlyGroupsWhoseRecordsAllMatch) {
  const PasswordVaultAccounts list = fixture();
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"", {"", "123456789012", "123499990000"}},  {"Halvorn-AWS-MFA", {}},
      {"123456789012", {"123456789012"}},          {"Prod-root", {}},  // only one record of the pair holds it
      {"root@", {"123456789012", "123499990000"}}, {"loose", {""}},
  };
  for (const auto& [search, expected] : cases) {
    std::vector<std::string> leftOut;
    AccountMap map = groupByAccountNumber(list, leftOut);
    AccountMap& result = keepGroupsMatching(map, search);
    EXPECT_EQ(&result, &map);
    std::vector<std::string> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    EXPECT_EQ(keys, expected) << search;
  }
}

}  // namespace

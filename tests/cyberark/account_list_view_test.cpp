#include "cyberark/account_list_view.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cyberark/accounts.hpp"

namespace fs = std::filesystem;
using namespace morvath;
using namespace morvath::cyberark;

namespace {

// The view must read every cache as the whole reader does: same records, same
// failures. Each case is compared against readAccountsCache.
class AccountListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("morvath-list-view-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    settings_.dir = dir_.string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  void spit(std::string_view text) { std::ofstream(dir_ / ".accounts.cache") << text; }

  static std::vector<std::string> viewed() {
    std::vector<std::string> records;
    AccountListView list(settings_);
    EXPECT_TRUE(list.open().ok());
    EXPECT_TRUE(list.forEach([&](const PasswordVaultAccountView& a) { records.push_back(toJson(a)); }).ok());
    return records;
  }
  static std::vector<std::string> readWhole() {
    PasswordVaultAccounts accounts;
    EXPECT_TRUE(readAccountsCache(settings_, accounts).ok());
    std::vector<std::string> records;
    for (const auto& a : accounts.records) records.push_back(toJson(a));
    return records;
  }

  // The kind and text of a failed reading; Setting and empty when it succeeded.
  static std::pair<Error::Kind, std::string> failure(const Result<void>& result) {
    if (result) return {Error::Kind::Setting, ""};
    return {result.error().kind, lastLine(result.error())};
  }

  fs::path dir_;
  static inline cache::CacheSettings settings_;
};

TEST_F(AccountListViewTest, SeesTheRecordsTheWholeReaderReads) {
  const std::pair<const char*, std::string> cases[] = {
      {"escapes and blanks after texts",
       R"({"CacheObj":{"value":[{"id" : "1_1"  ,"name":"a\"b\\c\u00e9\n" ,"userName":"\u0041"
         , "platformAccountProperties" : {"AWSAccountId":"1234" , "AccountName":"x y"}},
         {"id":"1_2","safeName":"S\/T","createdTime":12,"secretManagement":{"lastModifiedTime":3}}]}})"},
      {"other case, duplicate members, wrong types",
       R"({"cacheobj":{"VALUE":[{"ID":"1_1","id":"1_9","name":5,"Name":"n","platformId":null}]}})"},
      {"last record array wins, a later non-array does not",
       R"({"CacheObj":{"value":[{"id":"1_1"}],"value":[{"id":"2_1"},{"id":"2_2"}],"value":7}})"},
      {"an empty list", R"({"CacheObj":{"value":[]}})"},
  };
  for (const auto& [label, content] : cases) {
    spit(content);
    EXPECT_EQ(viewed(), readWhole()) << label;
  }
}

TEST_F(AccountListViewTest, DamagedCachesFailAsTheWholeReaderDoesBeforeAnyRecord) {
  const std::pair<const char*, std::string> cases[] = {
      {"not JSON", "<html>gateway timeout</html>"},
      {"truncated", R"({"CacheTime":"x","CacheObj":{"value":[{"id":"1_1"},{"id":"1_2")"},
      {"bad escape late in the list", R"({"CacheObj":{"value":[{"id":"1_1"},{"id":"1_\q"}]}})"},
      {"bad atom in a nested record",
       R"({"CacheObj":{"value":[{"secretManagement":{"lastModifiedTime":tru}}]}})"},
      {"bad structure after a bad atom", R"({"CacheObj":{"value":[{"id":tru},{"id":"a" "b"}]}})"},
      {"trailing content", R"({"CacheObj":{"value":[]}} {})"},
      {"value of another shape", R"({"CacheObj":[1]})"},
      // Read leniently, these would be served as an empty or partial vault.
      {"a later envelope value without records",
       R"({"CacheObj":{"value":[{"id":"1_1"}]},"CacheObj":{"count":4}})"},
      {"elements that are not records", R"({"CacheObj":{"value":[{"id":"1_1"},1,"x",null,[]]}})"},
      {"a record without an id", R"({"CacheObj":{"value":[{"id":"1_1"},{"name":"n"}]}})"},
      {"no records", R"({"CacheObj":{"count":0},"CacheTime":"t"})"},
      {"null value", R"({"CacheObj":null})"},
  };
  for (const auto& [label, content] : cases) {
    spit(content);
    bool called = false;
    AccountListView list(settings_);
    Result<void> viewed = list.open();
    if (viewed) viewed = list.forEach([&](const PasswordVaultAccountView&) { called = true; });
    PasswordVaultAccounts accounts;
    EXPECT_EQ(failure(viewed).first, Error::Kind::Cache) << label;
    EXPECT_FALSE(called) << label;
    EXPECT_EQ(failure(viewed), failure(readAccountsCache(settings_, accounts))) << label;
  }
}

TEST_F(AccountListViewTest, ReportsRecordsLeftOutOfFullGroupsAsTheGroupingDoes) {
  std::string content = R"({"CacheObj":{"value":[)";
  // 212 records of account 123, with 300 accounts of one record each between
  // its halves: the counts must survive the growth of the view's table.
  for (int i = 0; i < 512; ++i) {
    if (i > 0) content += ',';
    const std::string number = i < 106 || i >= 406 ? "123" : std::to_string(100000 + i);
    content += R"({"id":"1_)" + std::to_string(i) + R"(","platformAccountProperties":{"AWSAccountId":")" +
               number + R"("}})";
  }
  spit(content + "]}}");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  AccountListView list(settings_);
  ASSERT_TRUE(list.open().ok());
  PasswordVaultAccounts accounts;
  ASSERT_TRUE(readAccountsCache(settings_, accounts).ok());
  std::vector<std::string> grouped;
  groupByAccountNumber(accounts, grouped);
  std::size_t count = 0;
  ASSERT_TRUE(list.forEach([&](const PasswordVaultAccountView&) { ++count; }).ok());
  // Reporting them is the command layer's: nothing is printed here.
  EXPECT_EQ(::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(list.leftOut().size(), 2u);
  EXPECT_EQ(list.leftOut().back(), "{1_511       {123 } {false 0} 0  }");
  EXPECT_EQ(list.leftOut(), grouped);
  EXPECT_EQ(count, 512u);  // every record is still listed
}

}  // namespace

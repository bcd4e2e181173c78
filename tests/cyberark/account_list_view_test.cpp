#include "cyberark/account_list_view.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "core/exit.hpp"
#include "core/settings.hpp"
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
    settings::reset();
    settings::setFlagValue("cache-dir", dir_.string());
  }
  void TearDown() override {
    fs::remove_all(dir_);
    settings::reset();
  }
  void spit(std::string_view text) { std::ofstream(dir_ / ".accounts.cache") << text; }

  static std::vector<std::string> viewed() {
    std::vector<std::string> records;
    AccountListView list;
    list.forEach([&](const PasswordVaultAccountView& a) { records.push_back(toJson(a)); });
    return records;
  }
  static std::vector<std::string> readWhole() {
    PasswordVaultAccounts accounts;
    readAccountsCache(accounts);
    std::vector<std::string> records;
    for (const auto& a : accounts.records) records.push_back(toJson(a));
    return records;
  }

  // Status and standard error of `action`, which must end the process.
  template <class Action>
  static std::pair<int, std::string> failure(Action action) {
    ::testing::internal::CaptureStderr();
    int status = -1;
    try {
      action();
    } catch (const ExitRequest& request) {
      status = request.status;
    }
    return {status, ::testing::internal::GetCapturedStderr()};
  }

  fs::path dir_;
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
    const auto viewFailure = failure([&] {
      AccountListView list;
      list.forEach([&](const PasswordVaultAccountView&) { called = true; });
    });
    EXPECT_EQ(viewFailure.first, 2) << label;
    EXPECT_FALSE(called) << label;
    EXPECT_EQ(viewFailure, failure(readWhole)) << label;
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
  // Log lines begin with the time, which may differ between the two runs.
  const std::regex stamp(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )");
  const auto reported = [&](auto read) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    read();
    const std::string out = ::testing::internal::GetCapturedStdout();
    return std::pair{out, std::regex_replace(::testing::internal::GetCapturedStderr(), stamp, "")};
  };
  const auto viewReport = reported([] { AccountListView list; });
  EXPECT_EQ(viewReport.first, "Future interventions required < 2 >");
  EXPECT_NE(viewReport.second.find("{1_511       {123 } {false 0} 0  }"), std::string::npos);
  EXPECT_EQ(viewReport, reported([] {
              PasswordVaultAccounts accounts;
              readAccountsCache(accounts);
              groupByAccountNumber(accounts);
            }));
  // Quietly, and every record is still listed.
  settings::setFlagValue("quiet", "true");
  std::size_t count = 0;
  const auto quiet = reported([&] {
    AccountListView list;
    list.forEach([&](const PasswordVaultAccountView&) { ++count; });
  });
  EXPECT_EQ(quiet, (std::pair<std::string, std::string>{}));
  EXPECT_EQ(count, 512u);
}

}  // namespace

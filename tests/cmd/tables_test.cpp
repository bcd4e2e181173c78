#include "cmd/tables.hpp"

#include <gtest/gtest.h>

using namespace morvath::cmd;
using namespace morvath::cyberark;

namespace {

TEST(AccountsTable, HeadingRuleRowsAndDone) {
  PasswordVaultAccounts list;
  auto& a = list.records.emplace_back();
  a.id = "12_3";
  a.safeName = "AWS";
  a.platformAccount.awsAccountId = "123456789012";
  a.userName = "root@example.com";
  a.name = "Prod-root";
  auto& b = list.records.emplace_back();
  b.id = "123456789_1";  // longer than its column
  b.safeName =
      "S\xc3\xa4"
      "fe \xe2\x82\xac";  // 6 characters, 9 bytes
  std::string out;
  appendAccountsTable(out, list);
  EXPECT_EQ(out,
            "Accounts List :\n"
            "9999. ID       Safe Name                    AWS Account  Account Username\n"
            "      Name\n"
            "----- -------- ---------                    -----------  ----------------\n"
            "      ----\n"
            "   1. 12_3     AWS                          123456789012 root@example.com\n"
            "      Prod-root\n"
            "   2. 123456789_1 S\xc3\xa4"
            "fe \xe2\x82\xac" +
                std::string(22 + 1 + 12 + 1, ' ') +  // padded to 28 characters, the empty number padded to 12
                "\n"
                "      \n"
                "Done.\n");
}

TEST(AccountsTable, ASealedRecordShowsItsDateAfterTheUserNameOnly) {
  PasswordVaultAccounts list;
  for (const char* mark : {"2027-01-05", "", "\x1b]0;x\x07"}) {
    auto& a = list.records.emplace_back();
    a.id = "12_3";
    a.safeName = "AWS";
    a.platformAccount.awsAccountId = "123456789012";
    a.platformAccount.rootSealed = mark;
    a.userName = "root@example.com";
    a.name = "Prod root";
  }
  std::string out;
  appendAccountsTable(out, list);
  const std::string columns = "12_3     AWS                          123456789012 root@example.com";
  EXPECT_NE(out.find("   1. " + columns +
                     "  (sealed 2027-01-05)\n      Prod root\n"
                     "   2. " +
                     columns +
                     "\n      Prod root\n"
                     "   3. " +
                     columns + "  (sealed \\x1b]0;x\\x07)\n      Prod root\n"),
            std::string::npos)
      << out;
}

TEST(AccountsTable, EmptySelection) {
  std::string out;
  appendAccountsTable(out, {});
  EXPECT_EQ(out.substr(out.size() - 17), "      ----\nDone.\n");
}

TEST(SafesTable, HeadingEmptyLineAndTwoLinesPerSafe) {
  PasswordSafes safes;
  safes.safes = {{"AWS%20Root", "AWS Root", "root passwords", "\\"},
                 {"X",
                  "\xc3\x9c"
                  "ber",
                  "", ""}};
  std::string out;
  appendSafesTable(out, safes);
  EXPECT_EQ(out,
            "  0. SafeName                     | Safe URL Id                 \n"
            "     Desc : \n"
            "\n"
            "  1. AWS Root                     | AWS%20Root                  \n"
            "     Desc : root passwords\n"
            "  2. \xc3\x9c"
            "ber                         | X                           \n"
            "     Desc : \n");
  std::string empty;
  appendSafesTable(empty, {});
  EXPECT_EQ(empty, "  0. SafeName                     | Safe URL Id                 \n     Desc : \n\n");
}

TEST(Padding, CountsCharactersNotBytes) {
  const std::tuple<std::string, std::size_t, std::string> cases[] = {
      {"ab", 4, "ab  "},
      {"\xc3\xa9\xc3\xa9", 4, "\xc3\xa9\xc3\xa9  "},
      {"\xf0\x9f\x94\x91\xf0\x9f\x94\x91", 3, "\xf0\x9f\x94\x91\xf0\x9f\x94\x91 "},
      {"abcdef", 4, "abcdef"},
      {"", 2, "  "},
  };
  for (const auto& [text, width, expected] : cases) {
    std::string out;
    appendPadded(out, text, width);
    EXPECT_EQ(out, expected) << text;
  }
}

}  // namespace

#include "cyberark/create_accounts.hpp"

#include <gtest/gtest.h>

namespace morvath::cyberark {
namespace {

TEST(CreateAccountChecks, AccountNumber) {
  struct Case {
    const char* text;
    bool valid;
  };
  for (const auto& c : std::initializer_list<Case>{{"123456789012", true},
                                                   {"000000000000", true},
                                                   {"12345678901", false},
                                                   {"1234567890123", false},
                                                   {"123456789012 ", false},
                                                   {"1234 5678 9012", false},
                                                   {"+23456789012", false},
                                                   // twelve Arabic-Indic digits
                                                   {"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669"
                                                    "\u0660\u0661\u0662",
                                                    false},
                                                   {"", false}}) {
    EXPECT_EQ(accountNum(c.text), c.valid) << c.text;
  }
}

TEST(CreateAccountChecks, AccountNameAcceptsUnicodeLettersDigitsHyphenUnderscore) {
  struct Case {
    const char* text;
    bool valid;
  };
  for (const auto& c : std::initializer_list<Case>{{"prod_main-01", true},
                                                   {"", true},
                                                   {"Új_fiók", true},
                                                   {"生产账户", true},
                                                   {"\u0661\u0662", true},  // Arabic-Indic digits (Nd)
                                                   {"prod main", false},
                                                   {"prod.main", false},
                                                   {"prod/main", false},
                                                   {"prod\u00a0main", false},  // no-break space
                                                   {"\u2167", false},  // Roman numeral: a number, not a digit
                                                   {"e\u0301", false},          // combining accent: a mark
                                                   {"bad\xff", false},          // not UTF-8
                                                   {"\xc0\xaf", false},         // overlong encoding
                                                   {"\xed\xa0\x80", false}}) {  // a surrogate
    EXPECT_EQ(awsAccountName(c.text), c.valid) << c.text;
  }
}

TEST(CreateAccountBody, EveryMemberInOrderWithEscapes) {
  VaultAccount account;
  account.Name = "a<b>&c";
  account.Address = "console.aws.amazon.com";
  account.Username = "root@example.com";
  account.Platformid = "Halvorn-AWS-MFA";
  account.Safename = "AWS-Root-S";
  account.Secrettype = "password";
  account.Platformaccount = {"123456789012", "a<b>&c"};
  account.Secretmanagement = {true, 0};
  EXPECT_EQ(
      toJson(account),
      R"({"name":"a\u003cb\u003e\u0026c","address":"console.aws.amazon.com","userName":"root@example.com",)"
      R"("platformId":"Halvorn-AWS-MFA","safeName":"AWS-Root-S","secretType":"password",)"
      R"("platformAccountProperties":{"AWSAccountId":"123456789012","AccountName":"a\u003cb\u003e\u0026c"},)"
      R"("secretManagement":{"automaticManagementEnabled":true,"lastModifiedTime":0}})");
  EXPECT_EQ(toJson(VaultAccount{}),
            R"({"name":"","address":"","userName":"","platformId":"","safeName":"","secretType":"",)"
            R"("platformAccountProperties":{"AWSAccountId":"","AccountName":""},)"
            R"("secretManagement":{"automaticManagementEnabled":false,"lastModifiedTime":0}})");
}

}  // namespace
}  // namespace morvath::cyberark

#include "cyberark/account_create.hpp"

#include <gtest/gtest.h>

namespace morvath::cyberark {
namespace {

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
    EXPECT_EQ(isAwsAccountName(c.text), c.valid) << c.text;
  }
}

TEST(CreateAccountBody, EveryMemberInOrderWithEscapes) {
  VaultAccount account;
  account.name = "a<b>&c";
  account.address = "console.aws.amazon.com";
  account.userName = "root@example.com";
  account.platformId = "Halvorn-AWS-MFA";
  account.safeName = "AWS-Root-S";
  account.secretType = "password";
  account.platformAccount = {"123456789012", "a<b>&c"};
  account.secretManagement = {true, 0};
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

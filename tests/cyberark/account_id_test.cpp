#include "cyberark/account_id.hpp"

#include <gtest/gtest.h>

namespace morvath::cyberark {
namespace {

TEST(IsAccountId, DigitsUnderscoreDigitsUpToTheLimit) {
  struct Case {
    const char* id;
    bool lookup;    // at most four digits per part
    bool retrieve;  // at most five
  };
  const Case cases[] = {
      {"1_1", true, true},        {"0_0", true, true},        {"1234_5678", true, true},
      {"12345_1", false, true},   {"1_12345", false, true},   {"12345_12345", false, true},
      {"123456_1", false, false}, {"1_123456", false, false}, {"", false, false},
      {"_", false, false},        {"12_", false, false},      {"_3", false, false},
      {"12-3", false, false},     {"12_3_4", false, false},   {" 12_3", false, false},
      {"12_3 ", false, false},    {"12_3\n", false, false},   {"a_1", false, false},
      {"1_%2F", false, false},    {"..%2F1_1", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isAccountId(c.id, kLookupIdDigits), c.lookup) << c.id;
    EXPECT_EQ(isAccountId(c.id, kRetrieveIdDigits), c.retrieve) << c.id;
  }
}

TEST(IsAccountNumber, TwelveAsciiDigitsExactly) {
  for (const char* yes : {"000000000000", "123456789012"}) EXPECT_TRUE(isAccountNumber(yes)) << yes;
  for (const char* no : {"12345678901", "1234567890123", "123456789012 ", " 123456789012", "+12345678901",
                         "1234 5678 9012", "12345678901a", "",
                         // twelve Arabic-Indic digits
                         "\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669\u0660\u0661\u0662"}) {
    EXPECT_FALSE(isAccountNumber(no)) << no;
  }
}

}  // namespace
}  // namespace morvath::cyberark

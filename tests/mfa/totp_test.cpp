#include "mfa/totp.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <random>
#include <string>

#include "mfa/base32.hpp"
#include "support/error_text.hpp"
#include "support/in_process.hpp"
#include "support/process.hpp"

namespace morvath::mfa {
namespace {

using ::testing::HasSubstr;

// "12345678901234567890", the key of the RFC 4226 and RFC 6238 (SHA-1) examples.
const std::string kRfcSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

TEST(HotpToken, GivesTheRfc4226Values) {
  const char* expected[] = {"755224", "287082", "359152", "969429", "338314",
                            "254676", "287922", "162583", "399871", "520489"};
  for (std::uint64_t counter = 0; counter < 10; ++counter) {
    EXPECT_EQ(hotpCode(kRfcSecret, counter).value(), expected[counter]) << "counter " << counter;
  }
}

TEST(TotpToken, GivesTheLastSixDigitsOfTheRfc6238Values) {
  const struct {
    std::int64_t time;
    const char* code;
  } cases[] = {
      {59, "287082"},         {1111111109, "081804"}, {1111111111, "050471"},
      {1234567890, "005924"}, {2000000000, "279037"}, {20000000000, "353130"},
  };
  for (const auto& c : cases) EXPECT_EQ(totpCode(kRfcSecret, c.time).value(), c.code) << "time " << c.time;
}

TEST(TotpToken, StepsEveryThirtySecondsFromTheEpoch) {
  const struct {
    std::int64_t time;
    std::uint64_t counter;
  } cases[] = {{0, 0}, {29, 0}, {30, 1}, {59, 1}, {60, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(totpCode(kRfcSecret, c.time).value(), hotpCode(kRfcSecret, c.counter).value())
        << "time " << c.time;
  }
}

TEST(TotpToken, CurrentTimeVersionUsesTheSystemClock) {
  // Retried when a step boundary passes between the two readings.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const std::string code = totpCode(kRfcSecret).value();
    const std::time_t after = std::time(nullptr);
    if (before / 30 != after / 30) continue;
    EXPECT_EQ(code, totpCode(kRfcSecret, before).value());
    return;
  }
  FAIL() << "the clock kept crossing step boundaries";
}

TEST(TotpToken, LowerCaseSecretEqualsUpperCase) {
  const std::string secret = "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP";
  std::string lower = secret;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(hotpCode(lower, 12345).value(), hotpCode(secret, 12345).value());
  EXPECT_EQ(hotpCode("gezdgnbvgy3tqojqgezdgnbvgy3tqojq", 0).value(), "755224");
}

TEST(TotpToken, EmptySecretIsAnEmptyKey) {
  // HMAC-SHA1 of counter 0 under the empty key, truncated as RFC 4226 does.
  EXPECT_EQ(hotpCode("", 0).value(), "328482");
  EXPECT_EQ(hotpCode("", 0).value().size(), 6u);
}

TEST(Prefix0, PadsToSixDigits) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", "000000"},      {"7", "000007"},      {"42", "000042"},
               {"12345", "012345"}, {"123456", "123456"}, {"1234567", "1234567"}};
  for (const auto& c : cases) EXPECT_EQ(prefix0(c.in), c.out);
}

TEST(Base32, DecodesTheRfc4648Vectors) {
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"", ""},
      {"MY======", "f"},
      {"MZXQ====", "fo"},
      {"MZXW6===", "foo"},
      {"MZXW6YQ=", "foob"},
      {"MZXW6YTB", "fooba"},
      {"MZXW6YTBOI======", "foobar"},
      {"MZXW\r\n6YTB\n", "fooba"},
      {"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", "12345678901234567890"},
  };
  for (const auto& c : cases) {
    const Result<std::vector<unsigned char>> result = decodeBase32(c.text);
    ASSERT_EQ(errorText(result), "") << c.text;
    EXPECT_EQ(std::string(result.value().begin(), result.value().end()), c.bytes) << c.text;
  }
}

struct OffsetCase {
  const char* what;
  std::string text;
  size_t offset;
};

const OffsetCase kOffsetCases[] = {
    {"26 characters without padding", kRfcSecret.substr(0, 26), 24},
    {"a group cut short", "MZXW6YTBOI", 8},
    {"a blank", "GEZD GNBV", 4},
    {"the digit 1", "GEZD1NBV", 4},
    {"the digit 0", "0EZDGNBV", 0},
    {"the digit 8", "GEZDGNBVGEZDGNB8", 15},
    {"a hyphen", "GEZDGNB-", 7},
    {"offsets skip line breaks", "GE\r\nZD GNBV", 4},
    {"padding at the start of a group", "========", 0},
    {"padding after one symbol", "M=======", 1},
    {"padding with a whole group after it", "MZXW6===MZXW6YTB", 5},
    {"too little padding", "MZXW6==", 7},
    {"too little padding, one symbol group", "MZ=", 3},
    {"a symbol inside the padding", "MZXW6=A=", 5},
    {"a blank inside the padding", "MZ==== =", 5},
    {"padding leaving three symbols", "MZX=====", 3},
    {"padding leaving six symbols", "MZXW6Y==", 6},
    {"text after the padded group", "MZXW6===A", 8},
    {"too much padding", "MZXW6====", 8},
};

TEST(Base32, ReportsWhereDecodingStopped) {
  for (const OffsetCase& c : kOffsetCases) {
    EXPECT_EQ(errorText(decodeBase32(c.text)),
              "illegal base32 data at input byte " + std::to_string(c.offset))
        << c.what;
  }
}

TEST(HotpToken, UndecodableSecretIsAnInputErrorNamingTheOffsetAndPrintsNothing) {
  for (const OffsetCase& c : kOffsetCases) {
    const test::CapturedRun run = test::captureOutput([&] {
      const auto code = hotpCode(c.text, 1);
      EXPECT_FALSE(code.ok()) << c.what;
      if (!code.ok()) {
        EXPECT_EQ(code.error().kind, Error::Kind::Input) << c.what;
        EXPECT_EQ(lastLine(code.error()), "illegal base32 data at input byte " + std::to_string(c.offset))
            << c.what;
      }
      return 0;
    });
    EXPECT_EQ(run.out + run.err, "") << c.what;
  }
}

// Independent cross-check with oathtool for random 64-character secrets, as
// the vault stores them. Neither secret nor code is printed on a mismatch.
TEST(TotpToken, AgreesWithOathtool) {
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::mt19937 random(20261215);
  const std::int64_t times[] = {0, 59, 1111111109, 1700000029, 1700000030, 2147483647, 4102444800};
  int index = 0;
  for (const std::int64_t time : times) {
    std::string secret;
    for (int i = 0; i < 64; ++i) secret.push_back(alphabet[random() % 32]);
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char when[64];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);

    const test::ProcessResult oath = test::runProcess({"oathtool", "--totp", "-b", "--now", when, secret});
    ASSERT_EQ(oath.status, 0) << "oathtool failed for case " << index << " at " << when;
    const bool same = oath.out == totpCode(secret, time).value() + "\n";
    EXPECT_TRUE(same) << "case " << index << " at " << when;
    ++index;
  }
}

}  // namespace
}  // namespace morvath::mfa

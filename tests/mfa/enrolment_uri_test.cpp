/*
 * Checks how otpauth enrolment URIs are read, with tables of cases: first the check of a bare
 * secret, then URIs split into secret, issuer and account number, then the exact words of the
 * refusals. The parser reports a bad secret in the same words as the bare check, so new wording
 * there breaks both tables. Secrets that were read are compared as booleans and refusals are
 * searched for a piece of the secret, so neither a failing comparison nor an error message may
 * show one.
 */
#include "mfa/enrolment_uri.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mfa/totp_secret.hpp"
#include "support/error_text.hpp"

namespace morvath::mfa {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Made-up secrets, compared with EXPECT_TRUE(a == b) so that a failing check prints none.
const std::string kSecret = "JBSFL8BXZNGV2ZTBCHBWA0JNHBKK8HPBAXGGY6TARVUL3RTGKWCQB8WGHAKU0SNO";
// A second valid secret, placed where the parser must not take it from: in the label, the issuer,
// the fragment or a repeated parameter.
const std::string kOther = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
const std::string kAwsLabel = "Amazon%20Web%20Services:root-account-mfa-device@123456789012";

// The cast to unsigned char matters because std::tolower is undefined for negative values other
// than EOF, which a signed char can hold.
std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(TotpSecretProblem, AcceptsOnly64Base32Symbols) {
  struct Case {
    std::string secret;
    std::string problem;
  };
  // An empty problem means the secret is accepted. A wrong length is reported as a count; the
  // Base32 cases all have 64 characters, so that it is the symbols that are refused. The byte is
  // counted from zero: 10 characters are kept before the "0", hence byte 10. Padding and a
  // trailing newline are refused too, not trimmed.
  const Case cases[] = {
      {kSecret, ""},
      {lowerCase(kSecret), ""},
      {kSecret.substr(0, 63), "the TOTP secret has 63 characters instead of 64"},
      {kSecret + "A", "the TOTP secret has 65 characters instead of 64"},
      {"", "the TOTP secret has 0 characters instead of 64"},
      {kSecret.substr(0, 10) + "0" + kSecret.substr(11),
       "the TOTP secret is not Base32: illegal base32 data at input byte 10"},
      {kSecret.substr(0, 60) + "====", "the TOTP secret is not Base32: illegal base32 data at input byte 60"},
      {kSecret.substr(0, 63) + "\n", "the TOTP secret is not Base32: illegal base32 data at input byte 63"},
  };
  for (const auto& c : cases) EXPECT_EQ(totpSecretProblem(c.secret), c.problem);
}

TEST(ParseEnrolmentUri, TakesTheWholeSecretParameterAndTheLabelsAccountNumber) {
  struct Case {
    const char* what;
    std::string uri;
    std::string secret;
    std::string issuer;
    std::string accountNumber;
  };
  // The expected secret is upper case even where the URI has it in lower case, so the parser folds
  // it. In the escape case, character 32 of the secret is J, written as %4a, and the digits 6 and
  // period 30 are accepted values. The fragment repeats secret= and must not count as a second
  // one. The number 1234567890123 has 13 digits, so no account number is taken from it.
  const Case cases[] = {
      {"AWS", "otpauth://totp/" + kAwsLabel + "?secret=" + kSecret + "&issuer=Amazon%20Web%20Services",
       kSecret, "Amazon Web Services", "123456789012"},
      {"issuer and label hold a long run of secret characters",
       "otpauth://totp/" + kOther + ":" + kOther + "?issuer=" + kOther + "&secret=" + kSecret, kSecret,
       kOther, ""},
      {"lower case secret, percent escapes, any case of names",
       "OTPAUTH://TOTP/x?SECRET=" + lowerCase(kSecret.substr(0, 32)) + "%4a" + lowerCase(kSecret.substr(33)) +
           "&Algorithm=sha1&digits=6&period=30",
       kSecret, "", ""},
      {"issuer from the label when no parameter", "otpauth://totp/ACME%20Corp:alice?secret=" + kSecret,
       kSecret, "ACME Corp", ""},
      {"escaped colon in the label, fragment ignored",
       "otpauth://totp/Amazon%20Web%20Services%3Aroot@210987654321?secret=" + kSecret + "#secret=" + kOther,
       kSecret, "Amazon Web Services", "210987654321"},
      {"no 12-digit number after the last @", "otpauth://totp/AWS:a@1234567890123?secret=" + kSecret, kSecret,
       "AWS", ""},
      {"e-mail label", "otpauth://totp/GitHub:alice@example.com?secret=" + kSecret, kSecret, "GitHub", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = parseEnrolmentUri(c.uri);
    // This has to be an ASSERT, as the lines below call value(), which needs a result that
    // succeeded.
    ASSERT_EQ(errorText(result), "");
    EXPECT_TRUE(result.value().secret.view() == c.secret);
    EXPECT_EQ(result.value().issuer, c.issuer);
    EXPECT_EQ(result.value().accountNumber, c.accountNumber);
  }
}

TEST(ParseEnrolmentUri, RefusesWhatItCannotStoreOrShowNamingTheParameter) {
  struct Case {
    std::string uri;
    std::string error;
  };
  const std::string head = "otpauth://totp/" + kAwsLabel + "?secret=";
  // The secret cut to 62 characters plus "%2" is again 64 characters long, so the length alone
  // would not catch the broken escape. In the last case %1b decodes to the escape character, and
  // the message must spell it as \x1b so that printing the error sends no control sequence to the
  // terminal.
  const Case cases[] = {
      {"https://example.com/?secret=" + kSecret, "not an otpauth:// URI"},
      {kSecret, "not an otpauth:// URI"},
      {"otpauth://hotp/x?secret=" + kSecret + "&counter=1",
       "type hotp (only time-based totp codes are shown)"},
      {"otpauth://totp/x?issuer=" + kSecret, "it has no secret parameter"},
      {"otpauth://totp/x?secret=", "it has no secret parameter"},
      {"otpauth://totp", "it has no secret parameter"},
      {head + kSecret + "&secret=" + kOther, "secret is given twice"},
      {head + kSecret + "AB", "the TOTP secret has 66 characters instead of 64"},  // never cut to 64
      {head + kSecret.substr(0, 32), "the TOTP secret has 32 characters instead of 64"},
      {head + kSecret.substr(0, 63) + "1",
       "the TOTP secret is not Base32: illegal base32 data at input byte 63"},
      {head + kSecret.substr(0, 62) + "%2", "malformed percent escape in secret"},
      {head + kSecret + "&algorithm=SHA256", "algorithm=SHA256 (only SHA1 codes are shown)"},
      {head + kSecret + "&digits=8", "digits=8 (only 6-digit codes are shown)"},
      {head + kSecret + "&period=60", "period=60 (only 30-second codes are shown)"},
      {head + kSecret + "&period=%1b[2J", "period=\\x1b[2J (only 30-second codes are shown)"},
  };
  for (const auto& c : cases) {
    const auto result = parseEnrolmentUri(c.uri);
    EXPECT_EQ(errorText(result), "enrolment code refused: " + c.error);
    // Sixteen characters are enough to find the shortened secrets of the table as well, the
    // shortest of which has 32.
    EXPECT_THAT(errorText(result), Not(HasSubstr(kSecret.substr(0, 16))));
  }
}

}  // namespace
}  // namespace morvath::mfa

#include "mfa/totp_capture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/log.hpp"
#include "core/settings.hpp"
#include "mfa/stdin_redirect.hpp"
#include "support/error_text.hpp"

namespace morvath::mfa {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Made-up secrets. Compared with EXPECT_TRUE(a == b) so that no secret is
// printed when a check fails.
const std::string kSecret = "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP";
const std::string kOther = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

std::string enrolmentUri(const std::string& secret) {
  return "otpauth://totp/Amazon%20Web%20Services:root-account-mfa-device@123456789012?secret=" + secret +
         "&issuer=Amazon%20Web%20Services";
}

// A white screen one pixel high.
GreyImage whiteImage(int width) {
  GreyImage image{width, 1, qr::PixelBuffer(static_cast<size_t>(width))};
  std::fill(image.pixels.begin(), image.pixels.end(), 255);
  return image;
}

TEST(ValidTotpString, AcceptsExactly64UpperCaseBase32Symbols) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {kSecret, true},
      {std::string(32, 'A') + "234567" + std::string(26, 'Z'), true},
      {std::string(32, 'A') + "0123456789" + std::string(22, 'Z'), false},  // 0, 1, 8, 9 are not Base32
      {kSecret.substr(1), false},
      {kSecret + "A", false},
      {"jbswy3dpehpk3pxp" + kSecret.substr(16), false},
      {kSecret.substr(0, 30) + " " + kSecret.substr(31), false},
      {kSecret.substr(0, 63) + "\n", false},
      {kSecret.substr(0, 62) + "\xc3\x84", false},
      {kSecret.substr(0, 60) + "====", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isTotpSecret(c.text), c.valid) << "length " << c.text.size();
}

TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"  abc \t", "abc"},
      {"\r\n\v\fabc\r\n", "abc"},
      {"\xc2\xa0"
       "abc"
       "\xe3\x80\x80",
       "abc"},  // no-break space, ideographic space
      {"\xe2\x80\x83"
       "abc"
       "\xc2\x85",
       "abc"},                                             // em space, next line
      {"\xe2\x80\xa8\xe2\x80\xafx y\xe2\x81\x9f", "x y"},  // separators, narrow/medium spaces
      {"\xe2\x80\x8b"
       "abc",
       "\xe2\x80\x8b"
       "abc"},  // a zero-width space is not white space
      {"\xa0"
       "abc",
       "\xa0"
       "abc"},  // nor a stray byte
      {" \t\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trimSpace(c.text), c.trimmed);
}

TEST(GetTotpString, PrintsNothingAndRefusesEndOfInput) {
  StdinFrom input("");
  testing::internal::CaptureStdout();
  const Result<Secret> r = readTotpSecret();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(errorText(r), "empty TOTP string input use QR code");
}

TEST(RecognizeInlineQr, KeepsImageOrderAndFailsOnlyWhenEveryImageFails) {
  // Each fake image's width picks the fake recognizer's answer for it.
  const auto recognize = [](const GreyImage& image) -> Result<std::vector<qr::QrData>> {
    switch (image.width) {
      case 1:
        return std::vector<qr::QrData>{{.payload = "one"}, {.payload = "two"}};
      case 2:
        return std::vector<qr::QrData>{{.payload = "three"}};
      default:
        return errorOf(Error::Kind::Input, "failure " + std::to_string(image.width));
    }
  };
  const auto payloads = [](const Result<std::vector<qr::QrData>>& r) {
    std::vector<std::string> p;
    if (r) {
      for (const auto& c : r.value()) p.push_back(c.payload);
    }
    return p;
  };
  struct Case {
    std::vector<int> widths;
    std::vector<std::string> payloads;
    std::string error;
  };
  const Case cases[] = {
      {{}, {}, ""},
      {{1, 2}, {"one", "two", "three"}, ""},
      {{2, 1}, {"three", "one", "two"}, ""},
      {{7, 2, 8}, {"three"}, ""},
      {{7, 8}, {}, "failure 8"},
  };
  for (const auto& c : cases) {
    std::vector<GreyImage> images;
    for (int w : c.widths) images.push_back(whiteImage(w));
    const Result<std::vector<qr::QrData>> r = recognizeScreenQr(images, recognize);
    EXPECT_EQ(payloads(r), c.payloads);
    EXPECT_EQ(errorText(r), c.error);
  }
}

// captureTotp with a typed line and fake screens; records what it printed and logged.
struct TotpRun {
  Result<std::vector<CapturedSecret>> result = std::vector<CapturedSecret>{};
  std::string printed;
  std::string logged;
  int grabs = 0;
};

TotpRun runGetTotp(const std::string& typed, std::vector<std::vector<std::string>> payloadsPerScreen,
                   std::string grabError = "", std::string recognizeError = "no QR code in image") {
  TotpRun run;
  TotpSources sources;
  sources.grab = [&]() -> Result<std::vector<GreyImage>> {
    ++run.grabs;
    if (!grabError.empty()) return errorOf(Error::Kind::System, grabError);
    std::vector<GreyImage> screens;
    for (size_t i = 0; i < payloadsPerScreen.size(); ++i)
      screens.push_back(whiteImage(static_cast<int>(i) + 1));
    return screens;
  };
  sources.recognize = [&](const GreyImage& image) -> Result<std::vector<qr::QrData>> {
    const auto& payloads = payloadsPerScreen.at(image.width - 1);
    if (payloads.empty()) return errorOf(Error::Kind::Input, recognizeError);
    std::vector<qr::QrData> codes;
    for (const auto& p : payloads) codes.push_back({.payload = p});
    return codes;
  };
  StdinFrom input(typed);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run.result = captureTotp(sources);
  run.logged = testing::internal::GetCapturedStderr();
  run.printed = testing::internal::GetCapturedStdout();
  return run;
}

TEST(CaptureTotp, ATypedValidSecretIsTakenWithoutLookingAtTheScreens) {
  for (const std::string& typed : {kSecret + "\n", "  " + kSecret + " \r\n", kSecret}) {
    const TotpRun run = runGetTotp(typed, {{enrolmentUri(kOther)}});
    ASSERT_EQ(errorText(run.result), "");
    ASSERT_EQ(run.result.value().size(), 1u);
    EXPECT_TRUE(run.result.value()[0].secret.view() == kSecret);
    EXPECT_EQ(run.result.value()[0].issuer, "");
    EXPECT_EQ(run.grabs, 0);
    EXPECT_EQ(run.printed, "");  // the command layer asks
    EXPECT_EQ(run.logged, "");
  }
}

TEST(CaptureTotp, AnEmptyOrMalformedLineFallsBackToTheScreensOnce) {
  struct Case {
    std::string typed;
    std::string logged;
  };
  std::string lower = kSecret;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  const Case cases[] = {
      {"\n", "empty TOTP string input use QR code"},
      {"", "empty TOTP string input use QR code"},
      {" \t\r\n", "empty TOTP string input use QR code"},
      {lower + "\n", "invalid TOTP string found"},
      {kSecret.substr(0, 63) + "\n", "invalid TOTP string found"},
      {kSecret.substr(0, 32) + " " + kSecret.substr(32) + "\n", "invalid TOTP string found"},
  };
  for (const auto& c : cases) {
    const TotpRun run = runGetTotp(c.typed, {{enrolmentUri(kOther)}});
    EXPECT_THAT(run.logged, HasSubstr(c.logged + "\n"));
    EXPECT_EQ(run.printed, "");
    EXPECT_EQ(run.grabs, 1);
    ASSERT_EQ(errorText(run.result), "");
    ASSERT_EQ(run.result.value().size(), 1u);
    EXPECT_TRUE(run.result.value()[0].secret.view() == kOther);
    EXPECT_EQ(run.result.value()[0].issuer, "Amazon Web Services");
  }
}

TEST(CaptureTotp, TakesOneSecretPerCodeInScreenOrderAndLogsCodesWithout) {
  const TotpRun run = runGetTotp("\n", {{"https://example.com/", enrolmentUri(kSecret)},
                                        {},  // nothing on this screen
                                        {"otpauth://totp/x?secret=" + kOther}});
  ASSERT_EQ(errorText(run.result), "");
  ASSERT_EQ(run.result.value().size(), 2u);
  EXPECT_TRUE(run.result.value()[0].secret.view() == kSecret);
  EXPECT_EQ(run.result.value()[0].issuer, "Amazon Web Services");
  EXPECT_TRUE(run.result.value()[1].secret.view() == kOther);
  EXPECT_EQ(run.result.value()[1].issuer, "");
  EXPECT_EQ(run.result.value()[0].accountNumber, "123456789012");
  EXPECT_EQ(run.result.value()[1].accountNumber, "");
  EXPECT_THAT(run.logged, HasSubstr("enrolment code refused: not an otpauth:// URI\n"));
  EXPECT_THAT(run.logged, Not(HasSubstr(kSecret)));
  EXPECT_THAT(run.logged, Not(HasSubstr(kOther)));
  EXPECT_THAT(run.logged, Not(HasSubstr("no QR code in image")));
}

TEST(CaptureTotp, FailsWhenTheScreensYieldNoSecret) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> screens;
    std::string grabError;
    bool debug;
    std::string error;  // empty: any text
    std::string logged;
    std::string notLogged;
  };
  const Case cases[] = {
      {"no display", {}, "", false, "", "empty TOTP string input use QR code", ""},
      {"capture fails",
       {{enrolmentUri(kSecret)}},
       "screen capture failed: BadMatch",
       false,
       "screen capture failed: BadMatch",
       "empty TOTP string input use QR code",
       ""},
      {"no code anywhere", {{}, {}}, "", false, "no QR code in image", "", "no QR code in image"},
      {"no code anywhere, debug", {{}, {}}, "", true, "no QR code in image", "no QR code in image", ""},
      {"codes without secrets",
       {{"https://example.com/"}},
       "",
       false,
       "",
       "enrolment code refused: not an otpauth:// URI",
       ""},
      // Refused codes store nothing: no cut secret, no codes the loop cannot make.
      {"refused enrolment codes",
       {{enrolmentUri(kSecret + "AB"), enrolmentUri(kSecret) + "&digits=8"}},
       "",
       false,
       "",
       "enrolment code refused: digits=8 (only 6-digit codes are shown)",
       kSecret},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    configureLog({.debug = c.debug});
    const TotpRun run = runGetTotp("\n", c.screens, c.grabError);
    configureLog({});
    EXPECT_FALSE(run.result.ok());
    if (!c.error.empty()) {
      EXPECT_EQ(errorText(run.result), c.error);
    }
    if (!c.logged.empty()) {
      EXPECT_THAT(run.logged, HasSubstr(c.logged));
    }
    if (!c.notLogged.empty()) {
      EXPECT_THAT(run.logged, Not(HasSubstr(c.notLogged)));
    }
  }
  settings::reset();
}

}  // namespace
}  // namespace morvath::mfa

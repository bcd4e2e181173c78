// Enrolment QR codes painted on real screens, found through the whole capture:
// prompt, every head captured, the project's recognizer, secret extraction.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "mfa/stdin_redirect.hpp"
#include "mfa/totp_capture.hpp"
#include "support/error_text.hpp"
#include "support/in_process.hpp"
#include "support/temp_home.hpp"
#include "support/xserver.hpp"

namespace morvath::mfa {
namespace {

using test::Placement;
using test::ScopedEnv;
using test::XServer;
using ::testing::HasSubstr;

// Made-up secrets; compared with EXPECT_TRUE(a == b) so that none is printed.
const std::string kSecret = "JBSFL8BXZNGV2ZTBCHBWA0JNHBKK8HPBAXGGY6TARVUL3RTGKWCQB8WGHAKU0SNO";
// The secret drawn on the first head in the case with two codes, so that the order of the results
// can be told.
const std::string kOther = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

std::string enrolmentUri(const std::string& secret) {
  return "otpauth://totp/Amazon%20Web%20Services:root-account-mfa-device@123456789012?secret=" + secret +
         "&issuer=Amazon%20Web%20Services";
}

TEST(QrOnScreens, EnrolmentCodesAreFoundOnEveryHeadInHeadOrder) {
  const auto server = XServer::startDualHead();
  ScopedEnv env("DISPLAY", server->display());
  // The images are made once and painted again in several cases.
  const std::string onFirst = server->makeQr(enrolmentUri(kOther));
  const std::string onSecond = server->makeQr(enrolmentUri(kSecret));
  const std::string darkGrey = server->makeQr(enrolmentUri(kSecret), "404040");
  const std::string webAddress = server->makeQr("https://example.com/login");

  struct Case {
    const char* what;
    std::vector<Placement> painted;
    std::vector<std::string> secrets;
    std::string error;   // when no secret
    std::string logged;  // besides the prompt's line
  };
  // In the case with two codes the second head is painted first, and its code also sits higher up,
  // yet the first head's secret is expected first: the order follows the heads and nothing else.
  // The web address is found as a QR code but holds no enrolment, so its refusal is looked for in
  // the log and the final error is left unchecked.
  const Case cases[] = {
      {"a code on the second head only", {{onSecond, 1, 900, 500}}, {kSecret}, "", ""},
      {"one code on each head", {{onSecond, 1, 40, 40}, {onFirst, 0, 900, 400}}, {kOther, kSecret}, "", ""},
      {"a dark grey code", {{darkGrey, 1, 900, 500}}, {kSecret}, "", ""},
      {"no code at all", {}, {}, "no QR code in image", ""},
      {"a code without a secret",
       {{webAddress, 0, 200, 200}},
       {},
       "",
       "enrolment code refused: not an otpauth:// URI"},
  };
  // The test works in an empty directory of its own, so that any file written to the current
  // directory shows up in the last check.
  test::TempDir cwd("morvath-capture-cwd");
  test::ScopedCwd inCwd(cwd.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Painting comes before the capture, which looks at whatever the screens show at that moment.
    server->paint(c.painted);
    // An empty line at the prompt is what sends captureTotp() on to the screens.
    StdinFrom input("\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const Result<std::vector<CapturedSecret>> r = captureTotp();
    // Both captures are ended before the first check, because an ASSERT may leave the test and
    // GoogleTest allows one capture per stream at a time. The standard output is dropped.
    const std::string logged = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();

    EXPECT_THAT(logged, HasSubstr("empty TOTP string input use QR code\n"));
    if (!c.logged.empty()) {
      EXPECT_THAT(logged, HasSubstr(c.logged));
    }
    // Success is expected exactly when the case lists secrets. As an ASSERT it also guards the
    // loop below from reading a result that is not there.
    ASSERT_EQ(r.ok(), !c.secrets.empty()) << errorText(r);
    if (r) {
      ASSERT_EQ(r.value().size(), c.secrets.size());
      for (size_t i = 0; i < c.secrets.size(); ++i) {
        // A mismatch prints the index and not the secrets.
        EXPECT_TRUE(r.value()[i].secret.view() == c.secrets[i]) << "secret " << i << " differs";
        EXPECT_EQ(r.value()[i].issuer, "Amazon Web Services");
      }
    }
    if (!c.error.empty()) {
      EXPECT_EQ(errorText(r), c.error);
    }
    // The log must hold neither secret, whether or not the case painted it.
    EXPECT_EQ(logged.find(kSecret), std::string::npos);
    EXPECT_EQ(logged.find(kOther), std::string::npos);
  }
  // Neither the captures nor the recognizer leave an image behind.
  EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
}

}  // namespace
}  // namespace morvath::mfa

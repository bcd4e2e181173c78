// Captures on a real headless sway, and pictures taken from the clipboard of
// sway and of an X server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "mfa/clipboard_picture.hpp"
#include "mfa/picture_payloads.hpp"
#include "mfa/screen_qr.hpp"
#include "mfa/wayland_screen.hpp"
#include "support/error_text.hpp"
#include "support/in_process.hpp"
#include "support/process.hpp"
#include "support/wayland_session.hpp"
#include "support/xserver.hpp"

namespace morvath::mfa {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kPayload =
    "otpauth://totp/"
    "AWS:root@example.com?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The code on a page the size of sway's headless output, so that it is not scaled.
std::filesystem::path page(const test::TempDir& dir) {
  const auto code = dir.path() / "code.png";
  const auto out = dir.path() / "page.png";
  EXPECT_EQ(test::runProcess({"qrencode", "-o", code.string(), "-s", "4", kPayload}).status, 0);
  EXPECT_EQ(test::runProcess({"convert", "-size", "1280x720", "xc:white", code.string(), "-geometry",
                              "+700+200", "-composite", "PNG24:" + out.string()})
                .status,
            0);
  return out;
}

// This process as a client of the session, for as long as the object lives.
class OnDesktop {
 public:
  explicit OnDesktop(const test::WaylandSession& session, std::map<std::string, std::string> extra = {}) {
    test::ProcessOptions env;
    session.addClientEnvironment(env);
    for (const auto& [name, value] : extra) env.setEnv[name] = value;
    for (const auto& [name, value] : env.setEnv)
      vars_.push_back(std::make_unique<test::ScopedEnv>(name, value));
    for (const auto& name : env.unsetEnv)
      vars_.push_back(std::make_unique<test::ScopedEnv>(name, std::nullopt));
  }

 private:
  std::vector<std::unique_ptr<test::ScopedEnv>> vars_;
};

TEST(WaylandScreen, WithoutAPortalGrimTakesTheOutputAndWithoutGrimBothAreNamed) {
  test::TempDir dir;
  const test::WaylandSession session({.background = page(dir)});
  {
    OnDesktop client(session);
    const Result<GreyImage> capture = grabWaylandScreen(std::chrono::seconds(5));
    ASSERT_EQ(errorText(capture), "");
    EXPECT_EQ(capture.value().width, 1280);
    EXPECT_THAT(payloads(capture), ElementsAre(kPayload));
  }
  OnDesktop client(session, {{"PATH", dir.path().string()}});
  const Result<GreyImage> capture = grabWaylandScreen(std::chrono::seconds(5));
  EXPECT_THAT(errorText(capture), HasSubstr("screenshot portal: no session bus"));
  EXPECT_THAT(errorText(capture), HasSubstr("grim: not found on PATH"));
}

TEST(ClipboardPicture, TakesThePngThatWlCopyOrXclipOffers) {
  test::TempDir dir;
  const auto picture = page(dir);
  const std::string png = slurp(picture);
  {
    const test::WaylandSession session;
    test::ProcessOptions copy;
    copy.stdinText = "just text";
    ASSERT_EQ(session.run({"wl-copy"}, copy).status, 0);
    OnDesktop client(session);
    EXPECT_THAT(errorText(readClipboardPicture()), HasSubstr("clipboard holds no PNG picture"));
    copy.stdinText = png;
    ASSERT_EQ(session.run({"wl-copy", "--type", "image/png"}, copy).status, 0);
    EXPECT_THAT(payloads(readClipboardPicture()), ElementsAre(kPayload));
  }
  const auto x = test::XServer::startXvfb(64, 64);
  test::ScopedEnv display("DISPLAY", x->display());
  test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  test::ProcessOptions copy;
  copy.setEnv["DISPLAY"] = x->display();
  ASSERT_EQ(
      test::runProcess({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", picture.string()}, copy)
          .status,
      0);
  EXPECT_THAT(payloads(readClipboardPicture()), ElementsAre(kPayload));
}

}  // namespace
}  // namespace morvath::mfa

// The Screenshot portal's client without a desktop: the names it works out,
// the picture file it takes over, and a session without a bus.
#include "mfa/portal_screenshot.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "mfa/wayland_screen.hpp"
#include "support/error_text.hpp"
#include "support/in_process.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace morvath::mfa {
namespace {

using ::testing::HasSubstr;

TEST(LocalPathOfUri, TakesOnlyLocalFileUrisAndUndoesEscapes) {
  struct Case {
    std::string uri;
    std::optional<std::string> path;
  };
  // An empty host and localhost both count as local. In "100%.png" the percent sign has no two hex
  // digits after it and stays as it is, while %00 is refused because a zero byte would end the
  // path early in system calls. The escapes %C3%A9 turn into the two UTF-8 bytes of one letter.
  for (const auto& c : std::vector<Case>{
           {"file:///tmp/out.png", "/tmp/out.png"},
           {"file://localhost/home/op/Pictures/Screenshot.png", "/home/op/Pictures/Screenshot.png"},
           {"file:///home/op/Bilder/Bildschirmfoto%20vom%202026-12-15.png",
            "/home/op/Bilder/Bildschirmfoto vom 2026-12-15.png"},
           {"file:///tmp/%C3%A9t%C3%A9.png", "/tmp/\xc3\xa9t\xc3\xa9.png"},
           {"file:///tmp/100%.png", "/tmp/100%.png"},
           {"file:///tmp/a%00b.png", std::nullopt},
           {"file://otherhost/tmp/out.png", std::nullopt},
           {"file:relative.png", std::nullopt},
           {"https://example.com/out.png", std::nullopt},
           {"", std::nullopt},
       }) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(localPathOfUri(c.uri), c.path);
  }
}

TEST(PortalRequestPath, IsTheSenderWithoutColonAndDotsThenTheToken) {
  // The leading colon is dropped and the dot becomes an underscore, so :1.42 gives 1_42.
  EXPECT_EQ(portalRequestPath(":1.42", "morvath7"), "/org/freedesktop/portal/desktop/request/1_42/morvath7");
}

TEST(PortalScreenshot, WithoutASessionBusFailsAtOnce) {
  test::TempDir dir;
  // The address names a socket in a fresh directory where nothing listens, so the test never
  // reaches the desktop's own bus.
  test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir.path() / "bus").string());
  const auto start = std::chrono::steady_clock::now();
  const Result<std::string> shot = portalScreenshot(std::chrono::seconds(30));
  EXPECT_THAT(errorText(shot), HasSubstr("no session bus"));
  // The call may wait 30 seconds for a picture; ending within 5 shows that a missing bus is
  // reported without using up that time. A steady clock is not upset by changes of the system
  // time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(TakePortalPicture, ReadsAndRemovesTheFileTheUriNames) {
  test::TempDir dir;
  const auto file = dir.path() / "Screenshot from today.png";
  ASSERT_EQ(test::runProcess({"qrencode", "-o", file.string(), "hello"}).status, 0);
  // The file name has real spaces and the URI has %20, so the escapes must be undone both for
  // reading the file and for removing it.
  const Result<GreyImage> picture =
      takePortalPicture("file://" + dir.path().string() + "/Screenshot%20from%20today.png");
  ASSERT_EQ(errorText(picture), "");
  EXPECT_GT(picture.value().width, 0);
  // The picture may show secrets from the screen, so it must not outlive the call.
  EXPECT_FALSE(std::filesystem::exists(file));

  // What is not a picture is removed all the same; a directory is left alone.
  const auto text = dir.writeFile("out.png", "not a picture");
  EXPECT_THAT(errorText(takePortalPicture("file://" + text.string())),
              HasSubstr("not a PNG or JPEG picture"));
  EXPECT_FALSE(std::filesystem::exists(text));
  EXPECT_THAT(errorText(takePortalPicture("file://" + dir.path().string())), HasSubstr("cannot read"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
  // A URI that names no local file is refused before there is anything to read or remove.
  EXPECT_THAT(errorText(takePortalPicture("https://example.com/x.png")), HasSubstr("not a local file"));
}

}  // namespace
}  // namespace morvath::mfa

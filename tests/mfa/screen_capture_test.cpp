// Captures from real X servers started by the tests: one Xvfb screen, and two
// heads of different sizes side by side under Xinerama.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "mfa/screen_qr.hpp"
#include "mfa/stdin_redirect.hpp"
#include "mfa/totp_capture.hpp"
#include "mfa/x11screens.hpp"
#include "support/error_text.hpp"
#include "support/xserver.hpp"

namespace morvath::mfa {
namespace {

using test::Placement;
using test::ScopedEnv;
using test::XServer;
using ::testing::HasSubstr;

// Coordinates count from the top left corner of the image itself, not of the whole desktop. A
// point outside fails the test and gives 0, so no memory beyond the pixels is read.
uint8_t at(const GreyImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
    ADD_FAILURE() << "outside the image: " << x << "," << y;
    return 0;
  }
  return image.pixels[size_t(y) * image.width + x];
}

size_t countOf(const GreyImage& image, uint8_t value) {
  return std::count(image.pixels.begin(), image.pixels.end(), value);
}

TEST(ScreenCapture, WithoutAReachableDisplayThereAreNoneAndGetTotpFails) {
  // One round removes DISPLAY and the other names a display with no server behind it; both must
  // look the same to the caller.
  for (const auto& display : {std::optional<std::string>{}, std::optional<std::string>{":977"}}) {
    SCOPED_TRACE(display.value_or("DISPLAY unset"));
    ScopedEnv env("DISPLAY", display);
    EXPECT_EQ(X11Screens().displayCount(), 0);
    const Result<std::vector<GreyImage>> grabbed = grabScreen();
    ASSERT_EQ(errorText(grabbed), "");
    // No screens is an empty list and not an error for grabScreen(), while captureTotp() below
    // must fail, as it has nothing to search for a code.
    EXPECT_TRUE(grabbed.value().empty());

    StdinFrom input("\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const Result<std::vector<CapturedSecret>> r = captureTotp();
    const std::string logged = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(r.ok());
    EXPECT_THAT(logged, HasSubstr("empty TOTP string input use QR code\n"));
  }
}

TEST(ScreenCapture, OneScreenReadsBackTheGreyOfEachPaintedColour) {
  struct Case {
    int depth;
    std::vector<std::string> colours;  // at depth 16 only colours that survive 5-6-5 bits
  };
  // The first list has ten colours, which fill the 640 pixels in stripes of 64. The second has
  // seven and covers 448; the rest of the screen is not looked at. Its channels are all 0 or 255,
  // the two values that 5 or 6 bits give back exactly.
  const Case cases[] = {
      {24,
       {"#000000", "#ffffff", "#123456", "#ff0000", "#00ff00", "#0000ff", "#c86432", "#010100", "#000209",
        "#202020"}},
      {16, {"#000000", "#ffffff", "#ff0000", "#00ff00", "#0000ff", "#ffff00", "#00ffff"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("depth " + std::to_string(c.depth));
    const auto server = XServer::startXvfb(640, 120, c.depth);
    ScopedEnv env("DISPLAY", server->display());
    std::vector<Placement> stripes;
    for (size_t i = 0; i < c.colours.size(); ++i)
      stripes.push_back({server->makeSolid(c.colours[i], 64, 120), 0, 64 * int(i), 0});
    server->paint(stripes);

    // Created after DISPLAY has been set, so that it connects to the server of this round.
    X11Screens screens;
    ASSERT_EQ(screens.displayCount(), 1);
    // Bounds hold left, top, right and bottom, with right and bottom just past the last pixel.
    EXPECT_EQ(screens.displayBounds(0), (Bounds{0, 0, 640, 120}));
    // Pixels can be fetched through shared memory or copied over the connection, and both ways
    // must give the same greys.
    for (const bool shm : {true, false}) {
      SCOPED_TRACE(shm ? "shared memory" : "copied");
      screens.useSharedMemory(shm);
      Result<ServerImage> raw = screens.capture(screens.displayBounds(0));
      ASSERT_EQ(errorText(raw), "");
      // Checks that the way asked for was really used; a quiet change to the other would leave one
      // of them untested.
      EXPECT_EQ(raw.value().sharedMemory(), shm);
      const Result<GreyImage> grey = screens.captureGrey(screens.displayBounds(0));
      ASSERT_EQ(errorText(grey), "");
      ASSERT_EQ(grey.value().width, 640);
      ASSERT_EQ(grey.value().height, 120);
      for (size_t i = 0; i < c.colours.size(); ++i) {
        // "#c86432" loses its # and splits into 200, 100 and 50, the casts keeping the low 8 bits
        // after each shift.
        const auto rgb = static_cast<unsigned>(std::stoul(c.colours[i].substr(1), nullptr, 16));
        const uint8_t expected = greyOf(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                        static_cast<uint8_t>(rgb));
        for (int y = 0; y < 120; ++y)
          for (int x = 64 * int(i); x < 64 * int(i + 1); ++x)
            ASSERT_EQ(at(grey.value(), x, y), expected) << c.colours[i] << " at " << x << "," << y;
      }
    }

    // A rectangle off the screen is an error, and the connection stays usable.
    for (const Bounds outside : {Bounds{600, 0, 700, 10}, Bounds{0, -1, 10, 10}, Bounds{5, 5, 5, 9}})
      EXPECT_FALSE(screens.capture(outside).ok());
    // The last 10 by 10 pixels touch the right and bottom edges, which must still count as inside.
    // That this works after three refused rectangles shows that the connection survived them.
    EXPECT_EQ(errorText(screens.captureGrey({630, 110, 640, 120})), "");
  }
}

TEST(ScreenCapture, TwoHeadsAreCapturedEachFromItsOwnBounds) {
  const auto server = XServer::startDualHead();
  ScopedEnv env("DISPLAY", server->display());
  // A black square on the second head (across the join of two capture strips),
  // a dark grey one on the first.
  server->paint({{server->makeSolid("#000000", 40, 30), 1, 100, 260},
                 {server->makeSolid("#404040", 40, 30), 0, 10, 10}});

  X11Screens screens;
  ASSERT_EQ(screens.displayCount(), 2);
  EXPECT_EQ(screens.displayBounds(0), (Bounds{0, 0, 1280, 800}));
  // The second head starts where the first ends, at x = 1280, and is 3200 - 1280 = 1920 wide. It
  // is also taller, so a capture using the first head's size would show.
  EXPECT_EQ(screens.displayBounds(1), (Bounds{1280, 0, 3200, 1080}));

  const Result<std::vector<GreyImage>> grabbed = grabScreen();
  ASSERT_EQ(errorText(grabbed), "");
  ASSERT_EQ(grabbed.value().size(), 2u);
  const GreyImage& first = grabbed.value()[0];
  const GreyImage& second = grabbed.value()[1];
  ASSERT_EQ(first.width, 1280);
  ASSERT_EQ(first.height, 800);
  ASSERT_EQ(second.width, 1920);
  ASSERT_EQ(second.height, 1080);

  // The black square belongs to the other head, so any black here would mean that the heads were
  // mixed up.
  EXPECT_EQ(countOf(first, 0), 0u);  // dark grey is not black
  // The grey of #404040 is 64, and the count of 1200 pixels shows that the square is there whole
  // and once.
  EXPECT_EQ(countOf(first, 64), 40u * 30u);
  EXPECT_EQ(at(first, 10, 10), 64);
  EXPECT_EQ(countOf(second, 0), 40u * 30u);
  // The square covers x from 100 to 139 and y from 260 to 289 within its head. The first two
  // checks hit opposite corners and the next four lie one pixel beyond each side, so a shift by a
  // single pixel is noticed.
  EXPECT_EQ(at(second, 100, 260), 0);
  EXPECT_EQ(at(second, 139, 289), 0);
  EXPECT_EQ(at(second, 99, 260), 255);
  EXPECT_EQ(at(second, 140, 289), 255);
  EXPECT_EQ(at(second, 100, 290), 255);
  EXPECT_EQ(at(second, 100, 259), 255);

  // Both ways of fetching pixels agree across the join of the heads.
  screens.useSharedMemory(false);
  const Result<GreyImage> copied = screens.captureGrey(screens.displayBounds(1));
  ASSERT_EQ(errorText(copied), "");
  // Passing both ends of both ranges makes std::equal compare the sizes too, and a shorter copy
  // cannot pass.
  EXPECT_TRUE(std::equal(copied.value().pixels.begin(), copied.value().pixels.end(), second.pixels.begin(),
                         second.pixels.end()));
}

}  // namespace
}  // namespace morvath::mfa

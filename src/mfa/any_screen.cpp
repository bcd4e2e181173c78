/*
 * Picks the way to capture the desktop from the environment. With WAYLAND_DISPLAY set, only
 * Wayland is tried, and its failure is final; otherwise grabScreen supplies the images.
 */
#include "mfa/any_screen.hpp"

#include <cstdlib>

#include "mfa/wayland_screen.hpp"

namespace morvath::mfa {
namespace {

constexpr std::string_view kNoScreen = "no screen could be captured: ";

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

Result<std::vector<GreyImage>> grabAnyScreen() {
  if (isSet(std::getenv("WAYLAND_DISPLAY"))) {
    Result<GreyImage> capture = grabWaylandScreen();
    if (!capture) return prefixed(kNoScreen, capture.error());
    std::vector<GreyImage> images;
    images.push_back(std::move(capture).value());
    return images;
  }
  Result<std::vector<GreyImage>> screens = grabScreen();
  // Errors and captured screens are passed on unchanged. Only a successful but empty list goes on
  // to the message built below.
  if (!screens || !screens.value().empty()) return screens;
  const char* display = std::getenv("DISPLAY");
  const std::string x11 =
      isSet(display) ? std::string("X11 display: cannot open ") + display : "X11 display: DISPLAY is not set";
  return errorOf(Error::Kind::System, std::string(kNoScreen) + x11 + "; Wayland: WAYLAND_DISPLAY is not set");
}

}  // namespace morvath::mfa

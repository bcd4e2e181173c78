#include "mfa/any_screen.hpp"

#include <cstdlib>

#include "mfa/wayland_screen.hpp"

namespace morvath::mfa {
namespace {

constexpr std::string_view kNoScreen = "no screen could be captured: ";

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

GreyImagesResult grabAnyScreen() {
  if (isSet(std::getenv("WAYLAND_DISPLAY"))) {
    WaylandCapture capture = grabWaylandScreen();
    if (!capture.tried.empty()) return {{}, std::string(kNoScreen) + capture.tried};
    GreyImagesResult result;
    result.images.push_back(std::move(capture.picture.image));
    return result;
  }
  GreyImagesResult screens = grabScreen();
  if (!screens.error.empty() || !screens.images.empty()) return screens;
  const char* display = std::getenv("DISPLAY");
  const std::string x11 =
      isSet(display) ? std::string("X11 display: cannot open ") + display : "X11 display: DISPLAY is not set";
  return {{}, std::string(kNoScreen) + x11 + "; Wayland: WAYLAND_DISPLAY is not set"};
}

}  // namespace morvath::mfa

#pragma once

#include "mfa/screen_qr.hpp"

namespace morvath::mfa {

// The screens of the desktop this process runs on: a Wayland session's (named
// by WAYLAND_DISPLAY) through its portal or grim, else every X11 display. When
// none can be captured, the error names each way that was tried and why it failed.
Result<std::vector<GreyImage>> grabAnyScreen();

}  // namespace morvath::mfa

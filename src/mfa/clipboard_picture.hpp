#pragma once

#include "mfa/picture.hpp"

namespace morvath::mfa {

// The PNG picture on the desktop clipboard, as a screenshot tool's "copy"
// leaves it: wl-paste on Wayland (WAYLAND_DISPLAY set), else xclip.
Result<GreyImage> readClipboardPicture();

}  // namespace morvath::mfa

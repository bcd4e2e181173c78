#pragma once

#include <chrono>
#include <string>

#include "mfa/picture.hpp"

// The screens of a Wayland session, which XWayland cannot show to an X11 client.
namespace morvath::mfa {

// Through the desktop's Screenshot portal; when it gives no picture, through
// grim (wlroots compositors) if that is on PATH. The picture the portal leaves
// on disk is removed once read. The error tells the operator what was tried
// and why it failed.
Result<GreyImage> grabWaylandScreen(std::chrono::milliseconds portalTimeout = std::chrono::seconds(60));

// The portal's picture file: read, removed, decoded.
Result<GreyImage> takePortalPicture(const std::string& uri);

}  // namespace morvath::mfa

#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

// The desktop's Screenshot portal on the session bus (GNOME, KDE and the
// wlroots portal implement it).
namespace morvath::mfa {

// Asks for a picture of the whole screen without a dialog, and waits up to
// `timeout` for the answer (a first request may need the operator's consent).
// The URI where the portal left the picture.
Result<std::string> portalScreenshot(std::chrono::milliseconds timeout);

// The local path of a file:// URI (percent escapes undone); none for other
// URIs, a remote host, or an escape that yields a NUL.
std::optional<std::string> localPathOfUri(std::string_view uri);

// The object path the portal gives the request of the connection `uniqueName`
// (":1.42") made with `token`.
std::string portalRequestPath(std::string_view uniqueName, std::string_view token);

}  // namespace morvath::mfa

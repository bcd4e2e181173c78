#include "mfa/clipboard_picture.hpp"

#include <cstdlib>

#include "core/program_output.hpp"
#include "core/program_path.hpp"

namespace morvath::mfa {
namespace {

constexpr size_t kMaxClipboardBytes = size_t{64} << 20;

}  // namespace

Result<GreyImage> readClipboardPicture() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool onWayland = wayland != nullptr && *wayland != '\0';
  const std::string tool = onWayland ? "wl-paste" : "xclip";
  const std::string path = findOnPath(tool);
  if (path.empty()) return errorOf(Error::Kind::System, "clipboard: " + tool + " not found on PATH");
  const std::vector<std::string> argv =
      onWayland ? std::vector<std::string>{"wl-paste", "--no-newline", "--type", "image/png"}
                : std::vector<std::string>{"xclip", "-selection", "clipboard", "-t", "image/png", "-o"};
  const Result<std::string> pasted = runForOutput(path, argv, kMaxClipboardBytes, std::chrono::seconds(10));
  if (!pasted) {
    return errorOf(Error::Kind::System, "clipboard holds no PNG picture (" + lastLine(pasted.error()) + ")");
  }
  Result<GreyImage> picture = decodePicture(pasted.value());
  if (!picture) return prefixed("clipboard: ", picture.error());
  return picture;
}

}  // namespace morvath::mfa

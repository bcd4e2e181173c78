#include "mfa/wayland_screen.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "core/program_output.hpp"
#include "core/program_path.hpp"
#include "mfa/picture_file.hpp"
#include "mfa/portal_screenshot.hpp"

namespace morvath::mfa {
namespace {

constexpr size_t kMaxScreenshotBytes = size_t{256} << 20;

Result<GreyImage> grim() {
  const std::string path = findOnPath("grim");
  if (path.empty()) return errorOf(Error::Kind::System, "grim: not found on PATH");
  // Fast compression: the picture only crosses a pipe.
  const Result<std::string> shot = runForOutput(path, {"grim", "-t", "png", "-l", "1", "-"},
                                                kMaxScreenshotBytes, std::chrono::seconds(30));
  if (!shot) return prefixed("grim: ", shot.error());
  Result<GreyImage> picture = decodePicture(shot.value());
  if (!picture) return prefixed("grim: ", picture.error());
  return picture;
}

}  // namespace

Result<GreyImage> takePortalPicture(const std::string& uri) {
  const auto path = localPathOfUri(uri);
  if (!path) return errorOf(Error::Kind::System, "the picture is not a local file: " + uri);
  Result<GreyImage> picture = readPictureFile(*path);
  // The screenshot shows the secret: it must not stay on disk.
  struct stat info {};
  if (::lstat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path->c_str());
  return picture;
}

Result<GreyImage> grabWaylandScreen(std::chrono::milliseconds portalTimeout) {
  Result<GreyImage> picture = [&]() -> Result<GreyImage> {
    const Result<std::string> shot = portalScreenshot(portalTimeout);
    if (!shot) return shot.error();
    return takePortalPicture(shot.value());
  }();
  if (picture) return picture;
  const std::string portalWhy = "screenshot portal: " + lastLine(picture.error());
  Result<GreyImage> grabbed = grim();
  if (grabbed) return grabbed;
  return errorOf(Error::Kind::System, portalWhy + "; " + lastLine(grabbed.error()));
}

}  // namespace morvath::mfa

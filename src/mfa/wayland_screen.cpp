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

PictureResult grim(std::string& why) {
  const std::string path = findOnPath("grim");
  if (path.empty()) {
    why = "grim: not found on PATH";
    return {{}, why};
  }
  // Fast compression: the picture only crosses a pipe.
  const ProgramOutput shot = runForOutput(path, {"grim", "-t", "png", "-l", "1", "-"}, kMaxScreenshotBytes,
                                          std::chrono::seconds(30));
  if (!shot.error.empty()) {
    why = "grim: " + shot.error;
    return {{}, why};
  }
  PictureResult picture = decodePicture(shot.out);
  if (!picture.error.empty()) why = "grim: " + picture.error;
  return picture;
}

}  // namespace

PictureResult takePortalPicture(const std::string& uri) {
  const auto path = localPathOfUri(uri);
  if (!path) return {{}, "the picture is not a local file: " + uri};
  PictureResult picture = readPictureFile(*path);
  // The screenshot shows the secret: it must not stay on disk.
  struct stat info {};
  if (::lstat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path->c_str());
  return picture;
}

WaylandCapture grabWaylandScreen(std::chrono::milliseconds portalTimeout) {
  std::string portalWhy;
  const PortalShot shot = portalScreenshot(portalTimeout);
  if (shot.error.empty()) {
    PictureResult picture = takePortalPicture(shot.uri);
    if (picture.error.empty()) return {std::move(picture), {}};
    portalWhy = "screenshot portal: " + picture.error;
  } else {
    portalWhy = "screenshot portal: " + shot.error;
  }
  std::string grimWhy;
  PictureResult picture = grim(grimWhy);
  if (picture.error.empty()) return {std::move(picture), {}};
  return {{{}, portalWhy + "; " + grimWhy}, portalWhy + "; " + grimWhy};
}

}  // namespace morvath::mfa

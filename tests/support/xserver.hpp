#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/in_process.hpp"  // ScopedEnv
#include "support/process.hpp"
#include "support/temp_home.hpp"

// Real X servers for tests that capture screens: one Xvfb screen, or two heads
// of different sizes side by side under Xinerama (Xorg with the dummy driver).
// Each server picks a free display number itself, so tests may run in parallel.
namespace morvath::test {

struct ScreenHead {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// An image file placed on a head, `x`/`y` counted from that head's top-left corner.
struct Placement {
  std::string image;
  int head = 0;
  int x = 0;
  int y = 0;
};

class XServer {
 public:
  // Both throw std::runtime_error when the server does not come up.
  static std::unique_ptr<XServer> startXvfb(int width, int height, int depth = 24);
  // Heads 1280x800 at (0, 0) and 1920x1080 at (1280, 0).
  static std::unique_ptr<XServer> startDualHead();

  ~XServer();  // stops the server and removes tempDir()
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return display_; }  // ":N"
  const std::vector<ScreenHead>& heads() const { return heads_; }
  std::string tempDir() const { return dir_.path().string(); }

  // Fills the whole root window with `background` (an ImageMagick colour such
  // as "white" or "#204060"), then draws the images at their places.
  void paint(const std::vector<Placement>& images = {}, const std::string& background = "white");

  // A width x height rectangle of one colour (an ImageMagick colour) drawn into tempDir().
  std::string makeSolid(const std::string& colour, int width, int height);

  // A QR code of the payload drawn by qrencode into tempDir(); `foreground` as RRGGBB.
  std::string makeQr(const std::string& payload, const std::string& foreground = "000000",
                     int moduleSize = 4);

 private:
  XServer() = default;
  void launch(std::vector<std::string> argv);
  void run(const std::vector<std::string>& argv) const;

  TempDir dir_{"morvath-x"};
  std::unique_ptr<BackgroundProcess> server_;
  std::string display_;
  std::vector<ScreenHead> heads_;
  int images_ = 0;
};

}  // namespace morvath::test

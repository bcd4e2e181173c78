#include "support/xserver.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace morvath::test {
namespace {

const char* const kDualHeadConf = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "D0"
  Driver "dummy"
  VideoRam 32768
EndSection
Section "Device"
  Identifier "D1"
  Driver "dummy"
  VideoRam 32768
EndSection
Section "Monitor"
  Identifier "M0"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "1280x800" 83.46 1280 1344 1480 1680 800 801 804 828
EndSection
Section "Monitor"
  Identifier "M1"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125
EndSection
Section "Screen"
  Identifier "S0"
  Device "D0"
  Monitor "M0"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1280x800"
    Virtual 1280 800
  EndSubSection
EndSection
Section "Screen"
  Identifier "S1"
  Device "D1"
  Monitor "M1"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080"
    Virtual 1920 1080
  EndSubSection
EndSection
Section "ServerLayout"
  Identifier "L"
  Screen 0 "S0"
  Screen 1 "S1" RightOf "S0"
  Option "Xinerama" "on"
EndSection
)";

}  // namespace

void XServer::run(const std::vector<std::string>& argv) const {
  const ProcessResult r = runProcess(argv);
  if (r.status != 0) throw std::runtime_error(argv[0] + " failed: " + r.err);
}

void XServer::launch(std::vector<std::string> argv) {
  // The server picks a free display, writes its number to standard output once
  // it accepts connections, and keeps running.
  argv.insert(argv.begin() + 1, {"-displayfd", "1", "-nolisten", "tcp", "-noreset"});
  server_ = std::make_unique<BackgroundProcess>(argv);
  if (!server_->waitForOutput("\n", std::chrono::seconds(30)))
    throw std::runtime_error(argv[0] + " did not start: " + server_->err());
  const std::string out = server_->out();
  display_ = ":" + out.substr(0, out.find('\n'));
}

std::unique_ptr<XServer> XServer::startXvfb(int width, int height, int depth) {
  std::unique_ptr<XServer> server(new XServer());
  server->heads_ = {{0, 0, width, height}};
  server->launch({"Xvfb", "-screen", "0",
                  std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth)});
  return server;
}

std::unique_ptr<XServer> XServer::startDualHead() {
  std::unique_ptr<XServer> server(new XServer());
  server->heads_ = {{0, 0, 1280, 800}, {1280, 0, 1920, 1080}};
  const std::string dir = server->tempDir();
  const std::string conf = server->dir_.writeFile("xorg.conf", kDualHeadConf).string();
  std::filesystem::create_directory(dir + "/conf.d");
  // Runs as root without a console: no VT switching, the current VT shared.
  server->launch({"Xorg", "-config", conf, "-configdir", dir + "/conf.d", "-logfile", dir + "/xorg.log",
                  "-novtswitch", "-sharevts"});
  return server;
}

XServer::~XServer() {
  if (server_) server_->stop();
}

void XServer::paint(const std::vector<Placement>& images, const std::string& background) {
  int width = 0;
  int height = 0;
  for (const auto& h : heads_) {
    width = std::max(width, h.x + h.width);
    height = std::max(height, h.y + h.height);
  }
  const std::string screen = tempDir() + "/screen.png";
  std::vector<std::string> convert = {
      "convert", "-size", std::to_string(width) + "x" + std::to_string(height), "xc:" + background};
  for (const auto& p : images) {
    const ScreenHead& h = heads_.at(p.head);
    convert.insert(convert.end(),
                   {p.image, "-geometry", "+" + std::to_string(h.x + p.x) + "+" + std::to_string(h.y + p.y),
                    "-composite"});
  }
  convert.push_back("PNG24:" + screen);
  run(convert);
  // display exits once the root window's background is set; its status is not telling.
  runProcess({"display", "-display", display_, "-window", "root", screen});
  std::filesystem::remove(screen);
}

std::string XServer::makeSolid(const std::string& colour, int width, int height) {
  const std::string file = tempDir() + "/solid" + std::to_string(images_++) + ".png";
  run({"convert", "-size", std::to_string(width) + "x" + std::to_string(height), "xc:" + colour,
       "PNG24:" + file});
  return file;
}

std::string XServer::makeQr(const std::string& payload, const std::string& foreground, int moduleSize) {
  const std::string file = tempDir() + "/qr" + std::to_string(images_++) + ".png";
  run({"qrencode", "-o", file, "-s", std::to_string(moduleSize), "-m", "4", "--foreground=" + foreground,
       payload});
  return file;
}

}  // namespace morvath::test

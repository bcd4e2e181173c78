#include "xserver.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace morvath::testsupport {
namespace {

constexpr int kDisplayFd = 3;  // where a server writes the display number it chose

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

std::vector<char*> argvOf(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

// Starts a program with standard output and error discarded and, when
// `displayFd` is given, that pipe end as descriptor 3.
pid_t spawn(const std::vector<std::string>& argv, int displayFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (displayFd >= 0) posix_spawn_file_actions_adddup2(&actions, displayFd, kDisplayFd);
  pid_t pid = -1;
  auto args = argvOf(argv);
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

std::string makeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "morvath-x-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

int runProgram(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv, -1);
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void XServer::launch(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Kept clear of descriptor 3, so that the dup2 in the child really copies it.
  for (int& fd : fds) {
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    fd = high;
  }
  pid_ = spawn(argv, fds[1]);
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  // The server writes the number once it accepts connections; end of input
  // means it died.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char c = 0;
    const ssize_t n = read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty()) throw std::runtime_error(argv[0] + " did not start (see " + tempDir_ + ")");
  display_ = ":" + number;
}

std::unique_ptr<XServer> XServer::startXvfb(int width, int height, int depth) {
  std::unique_ptr<XServer> server(new XServer());
  server->tempDir_ = makeTempDir();
  server->heads_ = {{0, 0, width, height}};
  server->launch({"Xvfb", "-displayfd", std::to_string(kDisplayFd), "-screen", "0",
                  std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth),
                  "-nolisten", "tcp", "-noreset"});
  return server;
}

std::unique_ptr<XServer> XServer::startDualHead() {
  std::unique_ptr<XServer> server(new XServer());
  server->tempDir_ = makeTempDir();
  server->heads_ = {{0, 0, 1280, 800}, {1280, 0, 1920, 1080}};
  const std::string conf = server->tempDir_ + "/xorg.conf";
  std::ofstream(conf) << kDualHeadConf;
  std::filesystem::create_directory(server->tempDir_ + "/conf.d");
  // Runs without a console: no VT switching, shares the current VT.
  server->launch({"Xorg", "-displayfd", std::to_string(kDisplayFd), "-config", conf, "-configdir",
                  server->tempDir_ + "/conf.d", "-logfile", server->tempDir_ + "/xorg.log", "-nolisten",
                  "tcp", "-noreset", "-novtswitch", "-sharevts"});
  return server;
}

XServer::~XServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
      ended = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  std::error_code ignored;
  if (!tempDir_.empty()) std::filesystem::remove_all(tempDir_, ignored);
}

void XServer::paint(const std::vector<Placement>& images, const std::string& background) {
  int width = 0;
  int height = 0;
  for (const auto& h : heads_) {
    width = std::max(width, h.x + h.width);
    height = std::max(height, h.y + h.height);
  }
  const std::string screen = tempDir_ + "/screen.png";
  std::vector<std::string> convert = {
      "convert", "-size", std::to_string(width) + "x" + std::to_string(height), "xc:" + background};
  for (const auto& p : images) {
    const ScreenHead& h = heads_.at(p.head);
    convert.insert(convert.end(),
                   {p.image, "-geometry", "+" + std::to_string(h.x + p.x) + "+" + std::to_string(h.y + p.y),
                    "-composite"});
  }
  convert.push_back("PNG24:" + screen);
  if (runProgram(convert) != 0) throw std::runtime_error("convert failed");
  // display exits once the root window's background is set; its status is not telling.
  runProgram({"display", "-display", display_, "-window", "root", screen});
  std::filesystem::remove(screen);
}

std::string XServer::makeSolid(const std::string& colour, int width, int height) {
  const std::string file = tempDir_ + "/solid" + std::to_string(images_++) + ".png";
  if (runProgram({"convert", "-size", std::to_string(width) + "x" + std::to_string(height), "xc:" + colour,
                  "PNG24:" + file}) != 0)
    throw std::runtime_error("convert failed");
  return file;
}

std::string XServer::makeQr(const std::string& payload, const std::string& foreground, int moduleSize) {
  const std::string file = tempDir_ + "/qr" + std::to_string(images_++) + ".png";
  if (runProgram({"qrencode", "-o", file, "-s", std::to_string(moduleSize), "-m", "4",
                  "--foreground=" + foreground, payload}) != 0)
    throw std::runtime_error("qrencode failed");
  return file;
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value)
    setenv(name_.c_str(), value->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_.c_str(), old_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace morvath::testsupport

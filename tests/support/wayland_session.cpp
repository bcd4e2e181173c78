#include "support/wayland_session.hpp"

#include <pwd.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <thread>

namespace morvath::test {
namespace {

using Clock = std::chrono::steady_clock;

// The session's sockets and its helpers' state live here, as on a desktop.
std::filesystem::path runtimeDir(const std::filesystem::path& dir) { return dir / "run"; }

bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!ready()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A binary PPM (P6) with more than one colour in it.
bool manyColours(const std::string& ppm) {
  size_t at = 0;
  for (int fields = 0; fields < 4; ++fields) {
    at = ppm.find_first_of(" \n", at);
    if (at == std::string::npos) return false;
    ++at;
  }
  for (size_t i = at + 3; i + 2 < ppm.size(); i += 3)
    if (ppm.compare(i, 3, ppm, at, 3) != 0) return true;
  return false;
}

}  // namespace

WaylandSession::WaylandSession(const WaylandOptions& options) {
  switchUser_ = ::geteuid() == 0;
  if (switchUser_) {
    const passwd* user = ::getpwnam(kDesktopUser);
    if (user == nullptr)
      throw std::runtime_error(std::string("no user ") + kDesktopUser + ": run scripts/setup");
    uid_ = user->pw_uid;
    gid_ = user->pw_gid;
  }
  std::filesystem::create_directory(runtimeDir(dir()));
  std::filesystem::permissions(runtimeDir(dir()), std::filesystem::perms::owner_all);
  handOver(dir());
  startSway(options);
  if (options.portal) startPortal();
  if (!options.background.empty()) waitForPicture();
}

WaylandSession::~WaylandSession() {
  // The portal's helpers end with the bus they were started by, and with the display.
  if (pipewire_) pipewire_->stop();
  if (bus_) bus_->stop();
  if (sway_) sway_->stop();
}

std::vector<std::string> WaylandSession::asDesktopUser(std::vector<std::string> argv) const {
  if (!switchUser_) return argv;
  const std::string uid = std::to_string(uid_);
  const std::string gid = std::to_string(gid_);
  argv.insert(argv.begin(), {"setpriv", "--reuid=" + uid, "--regid=" + gid, "--clear-groups", "--"});
  return argv;
}

void WaylandSession::handOver(const std::filesystem::path& path) const {
  if (!switchUser_) return;
  if (::lchown(path.c_str(), uid_, gid_) != 0) throw std::runtime_error("cannot hand over " + path.string());
  if (!std::filesystem::is_directory(path)) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
    if (::lchown(entry.path().c_str(), uid_, gid_) != 0)
      throw std::runtime_error("cannot hand over " + entry.path().string());
}

std::filesystem::path WaylandSession::share(const std::filesystem::path& file) const {
  const std::filesystem::path copy = dir() / file.filename();
  std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
  handOver(copy);
  return copy;
}

ProcessOptions WaylandSession::baseOptions() const {
  ProcessOptions options;
  options.setEnv["HOME"] = dir().string();
  options.setEnv["XDG_RUNTIME_DIR"] = runtimeDir(dir()).string();
  options.setEnv["PATH"] = "/usr/local/bin:/usr/bin:/bin";
  options.unsetEnv = {"DISPLAY",       "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME",
                      "XDG_DATA_HOME", "XDG_CACHE_HOME",  "XDG_CURRENT_DESKTOP",      "SWAYSOCK"};
  options.workingDir = dir();
  return options;
}

void WaylandSession::addClientEnvironment(ProcessOptions& options) const {
  options.setEnv["XDG_RUNTIME_DIR"] = runtimeDir(dir()).string();
  options.setEnv["WAYLAND_DISPLAY"] = display_;
  if (busAddress_.empty()) {
    options.unsetEnv.push_back("DBUS_SESSION_BUS_ADDRESS");
  } else {
    options.setEnv["DBUS_SESSION_BUS_ADDRESS"] = busAddress_;
  }
  options.unsetEnv.push_back("DISPLAY");
}

ProcessResult WaylandSession::run(const std::vector<std::string>& argv, ProcessOptions options) const {
  addClientEnvironment(options);
  if (options.workingDir.empty()) options.workingDir = dir();
  return runProcess(asDesktopUser(argv), options);
}

void WaylandSession::startSway(const WaylandOptions& options) {
  std::string config = "xwayland disable\n";
  if (!options.background.empty()) config += "output * bg " + share(options.background).string() + " fill\n";
  const auto configFile = dir_.writeFile("sway.conf", config);
  handOver(configFile);

  ProcessOptions env = baseOptions();
  env.setEnv["WLR_BACKENDS"] = "headless";
  env.setEnv["WLR_RENDERER"] = "pixman";
  env.setEnv["WLR_LIBINPUT_NO_DEVICES"] = "1";
  sway_ = std::make_unique<BackgroundProcess>(asDesktopUser({"sway", "-c", configFile.string()}), env);
  const bool up = waitFor(
      [&] {
        for (const auto& entry : std::filesystem::directory_iterator(runtimeDir(dir()))) {
          const std::string name = entry.path().filename().string();
          if (name.starts_with("wayland-") && entry.is_socket()) {
            display_ = name;
            return true;
          }
        }
        return !sway_->running();
      },
      std::chrono::seconds(20));
  if (!up || display_.empty()) throw std::runtime_error("sway did not start: " + sway_->err());
}

void WaylandSession::startPortal() {
  const auto socket = runtimeDir(dir()) / "bus";
  ProcessOptions env = baseOptions();
  env.setEnv["WAYLAND_DISPLAY"] = display_;
  env.setEnv["XDG_CURRENT_DESKTOP"] = "sway";
  // Nothing on this desktop needs the accessibility bus.
  env.setEnv["NO_AT_BRIDGE"] = "1";
  env.setEnv["GTK_A11Y"] = "none";
  bus_ = std::make_unique<BackgroundProcess>(
      asDesktopUser({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                     "--address=unix:path=" + socket.string()}),
      env);
  if (!bus_->waitForOutput("\n", std::chrono::seconds(10)))
    throw std::runtime_error("dbus-daemon did not start: " + bus_->err());
  busAddress_ = "unix:path=" + socket.string();
  env.setEnv["DBUS_SESSION_BUS_ADDRESS"] = busAddress_;

  // The wlroots portal gives up without pipewire.
  pipewire_ = std::make_unique<BackgroundProcess>(asDesktopUser({"pipewire"}), env);
  if (!waitFor(
          [&] { return std::filesystem::exists(runtimeDir(dir()) / "pipewire-0") || !pipewire_->running(); },
          std::chrono::seconds(10)) ||
      !pipewire_->running())
    throw std::runtime_error("pipewire did not start: " + pipewire_->err());

  // The permission a desktop asks the operator for once.
  env.timeout = std::chrono::seconds(20);
  const ProcessResult granted = runProcess(
      asDesktopUser({"dbus-send", "--session", "--print-reply",
                     "--dest=org.freedesktop.impl.portal.PermissionStore",
                     "/org/freedesktop/impl/portal/PermissionStore",
                     "org.freedesktop.impl.portal.PermissionStore.SetPermission", "string:screenshot",
                     "boolean:true", "string:screenshot", "string:", "array:string:yes"}),
      env);
  if (granted.status != 0) throw std::runtime_error("cannot permit screenshots: " + granted.err);
}

void WaylandSession::waitForPicture() const {
  ProcessOptions options;
  options.timeout = std::chrono::seconds(5);
  const bool painted = waitFor(
      [&] {
        const ProcessResult shot = run({"grim", "-t", "ppm", "-"}, options);
        return shot.status == 0 && manyColours(shot.out);
      },
      std::chrono::seconds(20));
  if (!painted) throw std::runtime_error("sway did not paint its background: " + sway_->err());
}

}  // namespace morvath::test

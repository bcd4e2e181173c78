#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/temp_home.hpp"

// A real headless Wayland desktop for tests: sway on the headless back-end,
// optionally with a session bus, pipewire and the Screenshot portal. sway
// refuses to run as root, so when the test runs as root the desktop and the
// programs run on it belong to the user that scripts/setup creates.
namespace morvath::test {

inline constexpr const char* kDesktopUser = "morvath-wayland";

struct WaylandOptions {
  std::filesystem::path background;  // painted over the whole output; empty: sway's own
  bool portal = false;               // the Screenshot portal, screenshots permitted once
};

class WaylandSession {
 public:
  // Throws std::runtime_error when the desktop does not come up.
  explicit WaylandSession(const WaylandOptions& options = {});
  ~WaylandSession();  // stops everything it started, then removes dir()
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  // The session's private directory, owned by the desktop user.
  const std::filesystem::path& dir() const { return dir_.path(); }
  // What a client of this desktop needs in its environment (and the bus only
  // when the portal runs).
  void addClientEnvironment(ProcessOptions& options) const;
  // argv run as the desktop user (unchanged when the test is not root).
  std::vector<std::string> asDesktopUser(std::vector<std::string> argv) const;
  // Runs a program on the desktop as its user.
  ProcessResult run(const std::vector<std::string>& argv, ProcessOptions options = {}) const;
  // Gives a directory tree (a temporary home) to the desktop user.
  void handOver(const std::filesystem::path& path) const;
  // A copy of `file` in dir() that the desktop user may read and run.
  std::filesystem::path share(const std::filesystem::path& file) const;

 private:
  void startSway(const WaylandOptions& options);
  void startPortal();
  void waitForPicture() const;
  ProcessOptions baseOptions() const;

  TempDir dir_{"morvath-wayland"};
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool switchUser_ = false;
  std::string display_;
  std::string busAddress_;
  std::unique_ptr<BackgroundProcess> sway_;
  std::unique_ptr<BackgroundProcess> bus_;
  std::unique_ptr<BackgroundProcess> pipewire_;
};

}  // namespace morvath::test

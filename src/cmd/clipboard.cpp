#include "cmd/clipboard.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "core/program_path.hpp"
#include "core/spawn_file_actions.hpp"
#include "core/strprintf.hpp"
#include "core/unique_fd.hpp"

extern char** environ;

namespace morvath::clipboard {
namespace {

struct Tool {
  std::string path;               // absolute path found on PATH
  std::vector<std::string> argv;  // fixed; the text never goes here
};

std::optional<Tool> chosen;

std::optional<Tool> chooseTool() {
  auto tool = [](const std::string& name, std::vector<std::string> argv) {
    return Tool{findOnPath(name), std::move(argv)};
  };
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && *wayland != '\0' && !findOnPath("wl-copy").empty() &&
      !findOnPath("wl-paste").empty())
    return tool("wl-copy", {"wl-copy"});
  if (!findOnPath("xclip").empty()) return tool("xclip", {"xclip", "-in", "-selection", "clipboard"});
  if (!findOnPath("xsel").empty()) return tool("xsel", {"xsel", "--input", "--clipboard"});
  if (!findOnPath("termux-clipboard-set").empty() && !findOnPath("termux-clipboard-get").empty())
    return tool("termux-clipboard-set", {"termux-clipboard-set"});
  if (!findOnPath("clip.exe").empty() && !findOnPath("powershell.exe").empty())
    return tool("clip.exe", {"clip.exe"});
  return std::nullopt;
}

// The started tool; reaped when the write is over, whatever happened.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ > 0) wait();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

// A tool that dies before reading everything must not take the program with it:
// SIGPIPE is held back for this thread while writing and a pending one discarded.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~SigpipeBlock() {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1) {
      timespec zero{};
      sigtimedwait(&pipe_, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t previous_{};
};

std::string writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::strerror(errno);
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

void init() { chosen = chooseTool(); }

std::string write(std::string_view text) {
  if (!chosen) return "No clipboard utilities available. Please install xsel, xclip or wl-clipboard.";
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return strprintf("clipboard: pipe: %s", std::strerror(errno));
  UniqueFd readEnd(fds[0]);
  UniqueFd writeEnd(fds[1]);

  SpawnFileActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), readEnd.get(), 0);
  // The tool may stay behind to serve the selection; it must not hold our output open.
  posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (auto& a : chosen->argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, chosen->path.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (rc != 0) return strprintf("clipboard: cannot start %s: %s", chosen->argv[0].c_str(), std::strerror(rc));
  Child child(pid);
  readEnd.reset();

  std::string error;
  {
    SigpipeBlock block;
    error = writeAll(writeEnd.get(), text);
  }
  writeEnd.reset();
  const int status = child.wait();
  if (!error.empty())
    return strprintf("clipboard: writing to %s: %s", chosen->argv[0].c_str(), error.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return strprintf("clipboard: %s failed (status %d)", chosen->argv[0].c_str(),
                     WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return {};
}

}  // namespace morvath::clipboard

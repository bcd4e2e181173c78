#include "cmd/new_password.hpp"

#include <termios.h>
#include <unistd.h>

#include <optional>

#include "core/console.hpp"
#include "core/log.hpp"

namespace morvath::cmd {
namespace {

// Terminal echo off for as long as it lives.
class EchoOff {
 public:
  EchoOff() {
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Now, not flushing: an answer typed ahead of the prompt is kept.
    active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

std::string readHidden(const char* prompt) {
  std::optional<std::string> line;
  {
    // Echo goes off before the prompt shows, so no answer is echoed.
    EchoOff echoOff;
    out(prompt);
    line = readLine();
  }
  out("\n");  // the operator's Enter was not echoed
  return line.value_or("");
}

}  // namespace

std::string newPasswordOrEnd(const std::string& given) {
  if (!given.empty()) return given;
  // An empty password would replace the real one in the vault.
  if (::isatty(STDIN_FILENO) != 1) {
    logFatal("No password to store: give --accountpassword, or run on a terminal to type it");
  }
  const std::string first = readHidden("New password: ");
  if (first.empty()) logFatal("No password to store: an empty password is refused");
  if (readHidden("New password again: ") != first) logFatal("The two passwords differ: nothing stored");
  return first;
}

}  // namespace morvath::cmd

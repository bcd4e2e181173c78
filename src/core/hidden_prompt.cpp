#include "core/hidden_prompt.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/console.hpp"

namespace morvath {
namespace {

// The signals that end a prompt. They are held back while it runs, so that none
// can end the process between echo off and echo on; a signalfd hands them over.
class SignalWatch {
 public:
  SignalWatch() {
    sigemptyset(&watched_);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&watched_, s);
    if (::sigprocmask(SIG_BLOCK, &watched_, &previous_) != 0) return;
    blocked_ = true;
    fd_ = ::signalfd(-1, &watched_, SFD_CLOEXEC);
  }
  ~SignalWatch() {
    if (fd_ >= 0) ::close(fd_);
    // A signal that came with the last key stays pending and takes effect here,
    // after the terminal has been restored.
    if (blocked_) ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
  }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;
  int fd() const { return fd_; }

 private:
  sigset_t watched_{};
  sigset_t previous_{};
  bool blocked_ = false;
  int fd_ = -1;
};

// Terminal echo off for as long as it lives; the previous mode comes back
// whichever way the prompt is left.
class EchoOff {
 public:
  explicit EchoOff(int fd, int when = TCSAFLUSH) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH: keys typed before the prompt appears are not taken as the secret.
    active_ = ::tcsetattr(fd_, when, &quiet) == 0;
  }
  ~EchoOff() {
    if (!active_) return;
    while (::tcsetattr(fd_, TCSANOW, &saved_) != 0 && errno == EINTR) {
    }
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace

SecretLine readHiddenLine(std::string_view prompt) {
  SignalWatch signals;
  if (signals.fd() < 0) {
    SecretLine failed;
    failed.error = std::string("cannot watch for Control-C: ") + std::strerror(errno);
    return failed;
  }
  SecretLine line;
  {
    // Echo off, and keys typed ahead flushed, before the prompt shows: what is
    // typed once it shows is kept and never echoed.
    EchoOff echoOff(STDIN_FILENO);
    out(prompt);
    line = readSecretLine(STDIN_FILENO, signals.fd());
  }
  out("\n");  // the operator's Enter was not echoed
  return line;
}

std::optional<SecretLine> readHiddenLineWithin(std::chrono::milliseconds wait) {
  SignalWatch signals;
  if (signals.fd() < 0) {
    SecretLine failed;
    failed.error = std::string("cannot watch for Control-C: ") + std::strerror(errno);
    return failed;
  }
  // No flush: what was typed during the last wait stays for this one.
  EchoOff echoOff(STDIN_FILENO, TCSANOW);
  pollfd watched[] = {{STDIN_FILENO, POLLIN, 0}, {signals.fd(), POLLIN, 0}};
  const int ready = ::poll(watched, 2, static_cast<int>(wait.count()));
  if (ready < 0 && errno != EINTR) {
    SecretLine failed;
    failed.error = std::strerror(errno);
    return failed;
  }
  // A terminal reads a whole line at a time: readable means a line is there.
  if (ready <= 0 || (watched[0].revents == 0 && watched[1].revents == 0)) return std::nullopt;
  SecretLine line = readSecretLine(STDIN_FILENO, signals.fd());
  if (line.outcome == SecretLine::Outcome::Line) out("\n");
  return line;
}

}  // namespace morvath

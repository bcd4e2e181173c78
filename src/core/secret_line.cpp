#include "core/secret_line.hpp"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvath {
namespace {

// Longer than any password or TOTP secret; a bound keeps a stray binary
// stream from filling memory.
constexpr std::size_t kLongestLine = 64 * 1024;

SecretLine failed(std::string error) {
  SecretLine line;
  line.error = std::move(error);
  return line;
}

// Waits until `fd` can be read; returns the signal that arrived instead, 0 if none.
int waitReadable(int fd, int signalFd) {
  if (signalFd < 0) return 0;
  for (;;) {
    pollfd fds[2] = {{signalFd, POLLIN, 0}, {fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 0;  // let the read report the trouble
    }
    if ((fds[0].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      if (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        return static_cast<int>(info.ssi_signo);
    }
    if (fds[1].revents != 0) return 0;
  }
}

}  // namespace

SecretLine readSecretLine(int fd, int signalFd) {
  SecretLine line;
  bool any = false;
  for (;;) {
    if (const int signal = waitReadable(fd, signalFd); signal != 0) {
      line.text.wipe();
      line.outcome = SecretLine::Outcome::Interrupted;
      line.signal = signal;
      return line;
    }
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(std::strerror(errno));
    }
    if (n == 0 || c == '\n') {
      if (n == 0 && !any) {
        line.outcome = SecretLine::Outcome::EndOfInput;
        return line;
      }
      if (!line.text.empty() && line.text.view().back() == '\r') line.text.dropBack(1);
      line.outcome = SecretLine::Outcome::Line;
      return line;
    }
    any = true;
    if (line.text.size() >= kLongestLine) return failed("the line is too long");
    line.text.push_back(c);
  }
}

}  // namespace morvath

#include "cmd/fleet/progress.hpp"

#include <unistd.h>

#include <algorithm>

#include "core/strprintf.hpp"

namespace morvath::cmd {

std::string durationText(long seconds) {
  if (seconds < 60) return strprintf("%ld s", seconds);
  return strprintf("%ld min %ld s", seconds / 60, seconds % 60);
}

void FleetProgress::show(std::size_t finished, std::size_t total, std::size_t done, std::size_t failed,
                         std::chrono::steady_clock::duration elapsed) {
  if (fd_ < 0 || total == 0) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  std::string line = strprintf("\r%s %zu of %zu: %zu done, %zu failed, %s", unit_.c_str(), finished, total,
                               done, failed, durationText(seconds).c_str());
  if (finished > 0 && finished < total) {
    const auto left = static_cast<long>(static_cast<double>(seconds) / static_cast<double>(finished) *
                                        static_cast<double>(total - finished));
    line += ", about " + durationText(left) + " left";
  }
  // Padded over what the previous line showed; a line as wide as the
  // terminal would wrap, so not one column more.
  const std::size_t width = line.size() - 1;
  if (width < width_) line.append(width_ - width, ' ');
  width_ = std::max(width_, width);
  (void)!::write(fd_, line.data(), line.size());
}

std::function<void(std::size_t done, std::size_t total)> accountReadProgress(std::string_view doing) {
  return [doing = std::string(doing), terminal = ::isatty(STDERR_FILENO) == 1](std::size_t done,
                                                                               std::size_t total) {
    if (!terminal || total == 0) return;
    std::string line = strprintf("\r%s: %zu of %zu accounts", doing.c_str(), done, total);
    if (done == total) line = "\r" + std::string(line.size() - 1, ' ') + "\r";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
  };
}

void FleetProgress::clear() {
  if (width_ == 0) return;
  const std::string blank = "\r" + std::string(width_, ' ') + "\r";
  (void)!::write(fd_, blank.data(), blank.size());
  width_ = 0;
}

}  // namespace morvath::cmd

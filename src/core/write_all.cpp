/*
 * Drops what each write accepted from the front of the view until none is left, so empty input
 * succeeds without a write.
 */
#include "core/write_all.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvath {

std::string writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      return std::strerror(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return {};
}

}  // namespace morvath

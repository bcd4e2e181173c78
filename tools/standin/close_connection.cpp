/*
 * Walks /proc/self/fd for IPv4 sockets whose peer port is the client's and shuts them down;
 * nothing happens when the directory cannot be opened.
 */
#include "close_connection.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>

namespace standin {

void closeConnection(const httplib::Request& request) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return;
  while (const dirent* entry = readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    struct stat info {};
    // The entries . and .. become 0 in atoi and drop out with the standard streams.
    if (fd <= 2 || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.ss_family != AF_INET)
      continue;
    if (ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port) != request.remote_port) continue;
    // shutdown leaves the descriptor open, so its number cannot be reused while the server still
    // holds it.
    shutdown(fd, SHUT_RDWR);
  }
  closedir(fds);
}

}  // namespace standin

#include "core/core_dumps.hpp"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace morvath {

std::string forbidCoreDumps() {
  // Both limits: a soft limit alone could be raised again by the process.
  const rlimit none{0, 0};
  if (::setrlimit(RLIMIT_CORE, &none) != 0) return std::string("RLIMIT_CORE: ") + std::strerror(errno);
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
    return std::string("PR_SET_DUMPABLE: ") + std::strerror(errno);
  return {};
}

DumpableWhileAlive::DumpableWhileAlive() : previous_(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0)) {
  if (previous_ == 0) ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}

DumpableWhileAlive::~DumpableWhileAlive() {
  if (previous_ == 0) ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace morvath

/*
 * Core dumps are refused for the whole process, and a scoped object can lift the dumpable flag
 * alone for a while.
 */
#include "core/core_dumps.hpp"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace morvath {

Result<void> forbidCoreDumps() {
  const auto failed = [](const char* what) {
    return errorOf(Error::Kind::System, std::string(what) + ": " + std::strerror(errno));
  };
  // Both limits: a soft limit alone could be raised again by the process.
  const rlimit none{0, 0};
  if (::setrlimit(RLIMIT_CORE, &none) != 0) return failed("RLIMIT_CORE");
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return failed("PR_SET_DUMPABLE");
  return {};
}

DumpableWhileAlive::DumpableWhileAlive() : previous_(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0)) {
  // Acts only on a flag that was 0: when scopes nest, the inner one reads 1 and changes nothing,
  // so the outer one restores 0.
  if (previous_ == 0) ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}

DumpableWhileAlive::~DumpableWhileAlive() {
  if (previous_ == 0) ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace morvath

/*
 * The environment is asked first and the user database second; an empty HOME or directory entry
 * counts as missing.
 */
#include "core/home_directory.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/strprintf.hpp"

namespace morvath {

Result<std::string> homeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::string(home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no size to suggest, and 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // The error number is the return value, not errno; a user without an entry gives 0 with found
  // set to null.
  const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (rc == 0 && found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0')
    return std::string(found->pw_dir);
  return errorOf(Error::Kind::System, rc != 0 ? strprintf("user: cannot find home directory of user %u: %s",
                                                          ::getuid(), std::strerror(rc))
                                              : strprintf("user: unknown userid %u", ::getuid()));
}

}  // namespace morvath

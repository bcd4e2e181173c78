#include "cmd/program_version.hpp"

#include "build_version.hpp"

namespace morvath::cmd {

std::string programVersion() {
  const std::string described = MORVATH_GIT_DESCRIBE;
  return described.empty() ? "No Version Specified" : described;
}

}  // namespace morvath::cmd

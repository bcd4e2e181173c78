#pragma once

#include <string>

namespace morvath::cmd {

// `git describe --tags --always --dirty` of the source tree when the build was
// configured from a git checkout, otherwise "No Version Specified".
std::string programVersion();

}  // namespace morvath::cmd

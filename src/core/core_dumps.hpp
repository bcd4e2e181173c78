#pragma once

#include <string>

namespace morvath {

// Keeps the memory of this process out of core files and away from other
// processes of the same user (no ptrace attach, no /proc/<pid>/mem): core size
// limit 0, not dumpable. Returns an error text, empty on success.
std::string forbidCoreDumps();

}  // namespace morvath

#pragma once

#include <string>

namespace morvath {

// HOME, else the user database entry; empty with `error` set on failure.
std::string homeDirectory(std::string& error);

}  // namespace morvath

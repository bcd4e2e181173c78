#pragma once

#include <string>

#include "core/result.hpp"

namespace morvath {

// HOME, else the user database entry; a System error when neither names one.
Result<std::string> homeDirectory();

}  // namespace morvath

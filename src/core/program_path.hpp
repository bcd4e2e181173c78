#pragma once

#include <string>

namespace morvath {

// The executable file `name` in the first absolute PATH entry that has one;
// empty if none. Relative entries are skipped: they would let the working
// directory decide which program receives a secret or hands over a picture.
std::string findOnPath(const std::string& name);

}  // namespace morvath

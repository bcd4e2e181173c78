#pragma once

#include <string>

namespace morvath {

// printf-style formatting into a std::string (g++ 12 has no std::format).
std::string strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace morvath

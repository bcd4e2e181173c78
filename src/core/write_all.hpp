#pragma once

#include <string>
#include <string_view>

namespace morvath {

// Writes all of `bytes` to `fd`, going on after short writes and
// interruptions. Returns the error text, empty when everything was written.
std::string writeAll(int fd, std::string_view bytes);

}  // namespace morvath

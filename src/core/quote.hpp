#pragma once

#include <string>
#include <string_view>

namespace morvath {

// The text in double quotes with ", \ and unprintable bytes escaped
// (\n, \t, \x1b, ...), as the user-facing messages quote names and paths.
std::string quoteText(std::string_view text);

}  // namespace morvath

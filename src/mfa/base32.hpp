#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace morvath::mfa {

// RFC 4648 Base32, standard alphabet, "=" padding required to complete the
// last group of eight. Carriage returns and line feeds are dropped first; the
// offset in the Input error ("illegal base32 data at input byte N") counts
// characters of the text without them.
Result<std::vector<unsigned char>> decodeBase32(std::string_view text);

}  // namespace morvath::mfa

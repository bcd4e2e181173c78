#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvath::mfa {

struct Base32Result {
  std::vector<unsigned char> bytes;
  std::string error;  // "illegal base32 data at input byte N" when not valid
};

// RFC 4648 Base32, standard alphabet, "=" padding required to complete the
// last group of eight. Carriage returns and line feeds are dropped first; the
// offset in an error counts characters of the text without them.
Base32Result decodeBase32(std::string_view text);

}  // namespace morvath::mfa

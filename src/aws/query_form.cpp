#include "aws/query_form.hpp"

#include <cctype>

#include "core/strprintf.hpp"

namespace morvath::aws {

std::string formEncode(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~')
      out.push_back(static_cast<char>(c));
    else
      out += strprintf("%%%02X", c);
  }
  return out;
}

}  // namespace morvath::aws

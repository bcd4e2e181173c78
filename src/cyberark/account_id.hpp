#pragma once

#include <cstddef>
#include <string_view>

#include "core/ascii.hpp"

// The two identifiers an operator types: a vault id and an AWS account number.
namespace morvath::cyberark {

// A vault id: 1 to `maxDigits` ASCII digits, an underscore, 1 to `maxDigits`
// digits, and nothing else. Retrieval and update allow five digits per part,
// the lookup before a deletion only four.
inline constexpr std::size_t kLookupIdDigits = 4;
inline constexpr std::size_t kRetrieveIdDigits = 5;

inline constexpr bool isAccountId(std::string_view id, std::size_t maxDigits) {
  const auto underscore = id.find('_');
  return underscore != std::string_view::npos && isDigits(id.substr(0, underscore), 1, maxDigits) &&
         isDigits(id.substr(underscore + 1), 1, maxDigits);
}

// An AWS account number: exactly twelve ASCII digits.
inline constexpr bool isAccountNumber(std::string_view text) { return isDigits(text, 12, 12); }

}  // namespace morvath::cyberark

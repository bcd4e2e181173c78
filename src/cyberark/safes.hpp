#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cache/json_lenient.hpp"
#include "cyberark/cyberark.hpp"

// The safes visible to the logged-on user.
namespace morvath::cyberark {

struct PasswordSafe {
  std::string SafeUrlId;    // SafeUrlId
  std::string SafeName;     // SafeName
  std::string Description;  // Description
  std::string Location;     // Location
  bool operator==(const PasswordSafe&) const = default;
};

// The safes answer. Older vaults send {"Safes":[...]} with PascalCase members;
// version 12 and later send pages {"value":[...],"count":n,"nextLink":...}
// with camelCase members, which the case-insensitive key match maps onto the
// same fields.
struct PasswordSafes {
  std::vector<PasswordSafe> Safes;  // Safes, or value in the paged shape
  std::string Errorcode;            // ErrorCode
  std::string Errormessage;         // ErrorMessage
  std::int64_t Count = 0;           // count (paged shape only)
  std::string Nextlink;             // nextLink (paged shape only)
  bool operator==(const PasswordSafes&) const = default;
};

// Decodes a whole response body. A body that is not JSON leaves an empty
// record and returns false.
bool decodeBody(std::string_view body, PasswordSafes& safes);

// Every safe visible to the token's user, all pages followed. Every failure
// ends the process.
PasswordSafes GetSafes(const AuthToken& token);

}  // namespace morvath::cyberark

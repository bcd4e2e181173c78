#pragma once

#include <string>
#include <string_view>

#include "cyberark/requests.hpp"

namespace morvath::cyberark {

// `text` as one URL path segment: every byte but letters, digits, '-', '_'
// and '~' is percent-encoded, so that an id (which may come from a cache file)
// can never add segments, dot segments, a query or a fragment to the path.
std::string escapePathSegment(std::string_view text);

// "<server>/PasswordVault/api/Accounts/<escaped id><suffix>".
std::string accountUrl(const AuthToken& token, std::string_view id, std::string_view suffix = {});

}  // namespace morvath::cyberark

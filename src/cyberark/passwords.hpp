#pragma once

#include <string>
#include <string_view>

#include "cyberark/cyberark.hpp"

// Reading and replacing the secret of one vault account record.
namespace morvath::cyberark {

// Body of a retrieval.
struct PasswordRetrievePost {
  std::string Reason;      // reason
  std::string Actiontype;  // ActionType
  std::string Machine;     // Machine
};

// Body of an update.
struct PasswordPutPost {
  std::string NewCredentials;  // NewCredentials
};

std::string toJson(const PasswordRetrievePost& body);
std::string toJson(const PasswordPutPost& body);

// The retrieval body every request carries; Machine is the `machine` setting
// (127.0.0.1 when unset).
PasswordRetrievePost retrieveBody();

// The secret of the account with vault id `id`. Every failure ends the process.
std::string GetPassword(const AuthToken& token, std::string_view id);

// Stores `secret` as the account's credential. Returns an empty text on
// success, or "unmarshal of response returned an unexpected body" when the
// vault answered with a non-empty body. Transport failures end the process.
std::string PutPassword(const AuthToken& token, std::string_view id, std::string_view secret);

}  // namespace morvath::cyberark

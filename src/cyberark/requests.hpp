#pragma once

#include <string>
#include <string_view>

// The vault session: the logon and the four kinds of authenticated request.
namespace morvath::cyberark {

// Held in memory only; never serialised.
struct AuthToken {
  std::string userName;
  std::string authorization;  // sent as the whole Authorization header value
  std::string server;         // the vault's base address; endpoint paths are appended to it
};

// A response body, or the transport's error (empty when the request got an answer).
struct Response {
  std::string body;
  std::string error;
};

// Logs on with the LDAP user name and password. Every failure ends the process.
AuthToken Auth(std::string_view username, std::string_view password);

// These never look at the HTTP status: vault errors come back as JSON bodies.
Response authenticatedPost(const AuthToken& token, std::string_view url, std::string_view body);
Response authenticatedPatch(const AuthToken& token, std::string_view url, std::string_view body);
Response authenticatedGet(const AuthToken& token, std::string_view url);
// Status 204 is success (empty result); anything else yields an error text.
std::string authenticatedDelete(const AuthToken& token, std::string_view url);

}  // namespace morvath::cyberark

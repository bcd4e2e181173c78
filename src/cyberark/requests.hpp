#pragma once

#include <string>
#include <string_view>

#include "cyberark/vault.hpp"

// The vault session: the logon and the four kinds of authenticated request.
namespace morvath::cyberark {

// Held in memory only; never serialised.
// The logged-on vault client the operations send their requests through.
struct AuthToken {
  std::string userName;
  std::string server;     // the vault's base address; endpoint paths are appended to it
  Vault* vault{nullptr};  // owns the token and the connection
};

// An answer (its status and body), or the error of a request without one.
struct Response {
  std::string body;
  std::string error;  // the error's description; empty when an answer arrived
  long status = 0;
  bool outcomeUnknown = false;  // a change sent without an answer: it may have been applied
  bool ok() const { return error.empty() && status >= 200 && status <= 299; }
};

// A client for `cyberarkurl` and `cacert`, logged on with the LDAP user name and
// password, kept until closeSession(); every failure ends the process. For tests
// of the operations: the commands build their client from all the settings.
AuthToken logOnFromSettings(std::string_view username, std::string_view password);
// Logs off and drops the client logOnFromSettings made.
void closeSession();

// Each goes through the token's client, with `url` a whole address under the
// token's server: a GET is retried where that is safe, nothing else is ever
// sent twice. Every status comes back as an Answer.
Result<Answer> sendPost(const AuthToken& token, std::string_view url, std::string_view body);
Result<Answer> sendPatch(const AuthToken& token, std::string_view url, std::string_view body);
Result<Answer> sendGet(const AuthToken& token, std::string_view url);
// A DELETE succeeds only with status 204; any other status is an error whose
// summary is "API returned " and the status, with the vault's error object.
Result<void> sendDelete(const AuthToken& token, std::string_view url);

// The same with the error as its description, for callers that only report it.
Response authenticatedPost(const AuthToken& token, std::string_view url, std::string_view body);
Response authenticatedPatch(const AuthToken& token, std::string_view url, std::string_view body);
Response authenticatedGet(const AuthToken& token, std::string_view url);
// Empty on success.
std::string authenticatedDelete(const AuthToken& token, std::string_view url);

}  // namespace morvath::cyberark

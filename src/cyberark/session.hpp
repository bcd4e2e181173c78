#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The one HTTPS connection of a run, shared by the logon and every
// authenticated request (internal to the vault client).
namespace morvath::cyberark {

enum class Method { Get, Post, Patch, Delete };

struct HttpResult {
  long status = 0;         // 0 when no response arrived
  std::string protocol;    // for example HTTP/1.1
  std::string statusText;  // the code, a blank and the reason phrase: 204 No Content
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;   // what arrived of the body
  std::string error;  // transport error text; empty when the exchange completed
};

// "Post", "Get", ... as used at the start of transport error texts.
const char* methodName(Method method);

// False when no request can be built from the URL.
bool validUrl(std::string_view url);

// Sends one request over the shared handle (opened on first use, kept alive
// across requests). Adds Content-Type "application/json", and Authorization
// with the bare token when `authorization` is given. Verification of the
// server certificate is always on; the `cacert` setting, when not empty, names
// the bundle of trusted authorities.
HttpResult sendRequest(Method method, std::string_view url, const std::string* authorization,
                       std::string_view body);

// Drops the handle and its connection; the next request opens a new one.
void closeSession();

}  // namespace morvath::cyberark

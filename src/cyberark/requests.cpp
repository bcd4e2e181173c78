#include "cyberark/requests.hpp"

#include <optional>

#include "core/console.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "cyberark/answer.hpp"

namespace morvath::cyberark {
namespace {

// HTTP/2 has no reason phrase; these are the texts HTTP/1.1 servers send.
const char* reasonPhrase(long status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 409:
      return "Conflict";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

// The operations build whole URLs from the token's server; the client takes the path.
std::string_view pathOf(const AuthToken& token, std::string_view url) {
  if (url.starts_with(token.server)) url.remove_prefix(token.server.size());
  return url;
}

Response responseOf(Result<Answer> result) {
  if (!result) return Response{"", describe(result.error()), 0, result.error().outcomeUnknown};
  return Response{std::move(result.value().body), "", result.value().status, false};
}

}  // namespace

Response authenticatedPost(const AuthToken& token, std::string_view url, std::string_view body) {
  logDebug(strprintf("Authenticated Post to %.*s", static_cast<int>(url.size()), url.data()));
  // A retrieval changes nothing; every other POST does.
  const bool changes = !url.ends_with("/Password/Retrieve");
  return responseOf(token.vault->post(pathOf(token, url), body, changes));
}

Response authenticatedPatch(const AuthToken& token, std::string_view url, std::string_view body) {
  return responseOf(token.vault->patch(pathOf(token, url), body));
}

Response authenticatedGet(const AuthToken& token, std::string_view url) {
  return responseOf(token.vault->get(pathOf(token, url)));
}

std::string authenticatedDelete(const AuthToken& token, std::string_view url) {
  const Response response = responseOf(token.vault->remove(pathOf(token, url)));
  if (!response.error.empty()) return response.error;
  if (response.status == 204) {
    if (settings::getBool("debug")) outf("&{Status:204 No Content}\n");
    return "";
  }
  out(strprintf("%.*s\n", static_cast<int>(url.size()), url.data()));
  std::string text = strprintf("API returned %ld %s", response.status, reasonPhrase(response.status));
  while (text.ends_with(' ')) text.pop_back();
  if (const auto refusal = errorObject(response.body)) text += ": " + refusal->code + " " + refusal->message;
  return text;
}

}  // namespace morvath::cyberark

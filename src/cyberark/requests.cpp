#include "cyberark/requests.hpp"

#include <optional>

#include "core/console.hpp"
#include "core/log.hpp"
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

Result<Answer> sendPost(const AuthToken& token, std::string_view url, std::string_view body) {
  logDebug("Authenticated Post to " + std::string(url));
  // A retrieval changes nothing; every other POST does.
  const bool changes = !url.ends_with("/Password/Retrieve");
  return token.vault->post(pathOf(token, url), body, changes);
}

Result<Answer> sendPatch(const AuthToken& token, std::string_view url, std::string_view body) {
  return token.vault->patch(pathOf(token, url), body);
}

Result<Answer> sendGet(const AuthToken& token, std::string_view url) {
  return token.vault->get(pathOf(token, url));
}

Result<void> sendDelete(const AuthToken& token, std::string_view url) {
  auto result = token.vault->remove(pathOf(token, url));
  if (!result) return result.error();
  const Answer& answer = result.value();
  if (answer.status == 204) {
    if (debugOutput()) outf("&{Status:204 No Content}\n");
    return {};
  }
  out(std::string(url) + "\n");
  Error error = answerError(HttpMethod::Delete, std::string(url), answer, "");
  error.summary = strprintf("API returned %ld %s", answer.status, reasonPhrase(answer.status));
  while (error.summary.ends_with(' ')) error.summary.pop_back();
  if (!error.code.empty()) error.summary += ": " + error.code + " " + error.message;
  return error;
}

Response authenticatedPost(const AuthToken& token, std::string_view url, std::string_view body) {
  return responseOf(sendPost(token, url, body));
}

Response authenticatedPatch(const AuthToken& token, std::string_view url, std::string_view body) {
  return responseOf(sendPatch(token, url, body));
}

Response authenticatedGet(const AuthToken& token, std::string_view url) {
  return responseOf(sendGet(token, url));
}

std::string authenticatedDelete(const AuthToken& token, std::string_view url) {
  const auto result = sendDelete(token, url);
  return result ? std::string() : lastLine(result.error());
}

}  // namespace morvath::cyberark

#include "cyberark/requests.hpp"

#include <strings.h>

#include <cstdlib>

#include "core/console.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "cyberark/session.hpp"

namespace morvath::cyberark {
namespace {

// A failure while the body was arriving is not a transport error to the
// caller: the URL and the error go to standard output and what arrived is used.
Response bodyOf(HttpResult result, std::string_view url) {
  if (!result.error.empty() && result.status == 0) return Response{"", result.error};
  if (!result.error.empty()) {
    out(strprintf("%.*s\n", static_cast<int>(url.size()), url.data()));
    out(result.error);
  }
  return Response{std::move(result.body), ""};
}

// PATCH, GET and DELETE URLs are built from the base address the logon already
// used and from ids the vault returned, so a bad one is returned as an error
// like any other failure to send.
std::string unbuildable(Method method, std::string_view url) {
  return strprintf("%s \"%.*s\": invalid URL", methodName(method), static_cast<int>(url.size()), url.data());
}

std::string dumpResponse(const HttpResult& result) {
  std::string text =
      strprintf("&{Status:%s Proto:%s Header:map[", result.statusText.c_str(), result.protocol.c_str());
  long length = -1;
  for (std::size_t i = 0; i < result.headers.size(); ++i) {
    const auto& [name, value] = result.headers[i];
    if (i > 0) text += ' ';
    // A cookie may carry a session of the vault's web front end.
    const bool cookie = strcasecmp(name.c_str(), "Set-Cookie") == 0;
    text += name + ":[" + (cookie ? std::string("(hidden)") : value) + "]";
    if (strcasecmp(name.c_str(), "Content-Length") == 0) length = std::atol(value.c_str());
  }
  text += strprintf("] ContentLength:%ld}\n", length);
  return text;
}

}  // namespace

Response authenticatedPost(const AuthToken& token, std::string_view url, std::string_view body) {
  if (!validUrl(url)) {
    logFatal(strprintf("parse \"%.*s\": invalid URL", static_cast<int>(url.size()), url.data()));
  }
  logDebug(strprintf("Authenticated Post to %.*s", static_cast<int>(url.size()), url.data()));
  return bodyOf(sendRequest(Method::Post, url, &token.authorization, body), url);
}

Response authenticatedPatch(const AuthToken& token, std::string_view url, std::string_view body) {
  if (!validUrl(url)) return Response{"", unbuildable(Method::Patch, url)};
  return bodyOf(sendRequest(Method::Patch, url, &token.authorization, body), url);
}

Response authenticatedGet(const AuthToken& token, std::string_view url) {
  if (!validUrl(url)) return Response{"", unbuildable(Method::Get, url)};
  return bodyOf(sendRequest(Method::Get, url, &token.authorization, ""), url);
}

std::string authenticatedDelete(const AuthToken& token, std::string_view url) {
  if (!validUrl(url)) return unbuildable(Method::Delete, url);
  const HttpResult result = sendRequest(Method::Delete, url, &token.authorization, "");
  if (result.status == 0) return result.error;
  if (result.status == 204) {
    if (settings::getBool("debug")) out(dumpResponse(result));
    return "";
  }
  out(strprintf("%.*s\n", static_cast<int>(url.size()), url.data()));
  return "API returned " + result.statusText;
}

}  // namespace morvath::cyberark

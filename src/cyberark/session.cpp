/*
 * Sends single HTTP requests over one libcurl handle that is created on first use and kept in a
 * static slot until closeSession empties it. sendRequest resets the handle, sets every option anew
 * and performs the transfer, while two callbacks gather the body and headers in the HttpResult it
 * returns. Failures come back in the result's error text, so a caller checks that before the
 * status. The handle is shared without a lock, so requests must not overlap.
 */
#include "cyberark/session.hpp"

#include <optional>

#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "cyberark/curl_handle.hpp"

namespace morvath::cyberark {
namespace {

std::optional<CurlHandle>& sharedHandle() {
  curlGlobalInit();  // before the handle slot, so that it outlives the handle at exit
  static std::optional<CurlHandle> handle;
  return handle;
}

CURL* openHandle() {
  auto& handle = sharedHandle();
  if (!handle) handle.emplace();
  return handle->get();
}

// HTTP/2 has no reason phrase; these are the texts HTTP/1.1 servers send.
const char* reasonPhrase(long status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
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

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// libcurl may deliver a body in many pieces, hence the append. Returning anything but the full
// count would end the transfer with an error.
size_t collectBody(char* data, size_t size, size_t count, void* target) {
  static_cast<HttpResult*>(target)->body.append(data, size * count);
  return size * count;
}

// Keeps the status line and headers of the last response only: a proxy's
// CONNECT answer or an interim 100 Continue come first.
size_t collectHeader(char* data, size_t size, size_t count, void* target) {
  auto& result = *static_cast<HttpResult*>(target);
  const std::string_view line = trim(std::string_view(data, size * count));
  if (line.starts_with("HTTP/")) {
    result.headers.clear();
    // "HTTP/1.1 204 No Content" splits into the protocol "HTTP/1.1" and the status text "204 No
    // Content"; without a blank the whole line is the protocol.
    const auto blank = line.find(' ');
    result.protocol = std::string(line.substr(0, blank));
    result.statusText = blank == std::string_view::npos ? "" : std::string(trim(line.substr(blank + 1)));
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    // Split at the first colon, so a colon within the value survives. Repeated headers are all
    // kept, in order of arrival, and the blank line that ends the headers has no colon and is
    // dropped.
    result.headers.emplace_back(std::string(line.substr(0, colon)),
                                std::string(trim(line.substr(colon + 1))));
  }
  return size * count;
}

}  // namespace

const char* methodName(Method method) {
  switch (method) {
    case Method::Get:
      return "Get";
    case Method::Post:
      return "Post";
    case Method::Patch:
      return "Patch";
    case Method::Delete:
      return "Delete";
  }
  return "";
}

bool validUrl(std::string_view url) {
  curlGlobalInit();
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return false;
  // With flags 0 a missing scheme, or one that libcurl does not support, counts as a failure.
  const bool ok = curl_url_set(parsed, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK;
  curl_url_cleanup(parsed);
  return ok;
}

// The body is attached for Post and Patch only; one passed with Get or Delete is not sent.
HttpResult sendRequest(Method method, std::string_view url, const std::string* authorization,
                       std::string_view body) {
  CURL* curl = openHandle();
  HttpResult result;
  if (curl == nullptr) {
    result.error = strprintf("%s \"%.*s\": cannot create an HTTP client", methodName(method),
                             static_cast<int>(url.size()), url.data());
    return result;
  }
  // Back to the defaults; the open connection and the TLS session stay.
  curl_easy_reset(curl);

  const std::string target(url);
  const std::string cacert = settings::getString("cacert");
  CurlHeaders headers;
  headers.add("Content-Type: application/json");
  if (authorization != nullptr) headers.add(("Authorization: " + *authorization).c_str());
  headers.add("Expect:");  // no 100-continue round trip before a body
  // Starts empty because libcurl may fail without writing to it; the general text for the code is
  // used then.
  char errorText[CURL_ERROR_SIZE] = "";

  curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!cacert.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, cacert.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result);
  switch (method) {
    case Method::Get:
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
      break;
    case Method::Delete:
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
      break;
    case Method::Patch:
      // This replaces only the method word; the options below then attach the body just as for a
      // POST.
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PATCH");
      [[fallthrough]];
    case Method::Post:
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      // libcurl does not copy these bytes, so the body must stay alive until the transfer ends.
      // The view need not end in a zero, hence the explicit size.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      break;
  }

  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  // An HTTP/2 status line gives just "200", which has no blank and is rebuilt as "200 OK". Status
  // 0 means that no response came, and the text is left alone.
  if (result.status != 0 && (result.statusText.empty() || result.statusText.find(' ') == std::string::npos)) {
    result.statusText = strprintf("%ld %s", result.status, reasonPhrase(result.status));
  }
  std::string transportError = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
  // Nothing of this request (stack buffers, header list) may stay in the handle.
  curl_easy_reset(curl);
  // A transfer that broke off can still carry a status and part of a body; the error text is what
  // marks it as incomplete.
  if (code != CURLE_OK) {
    result.error = strprintf("%s \"%s\": %s", methodName(method), target.c_str(), transportError.c_str());
  }
  return result;
}

// Harmless when no handle was opened yet, since resetting an empty slot does nothing.
void closeSession() { sharedHandle().reset(); }

}  // namespace morvath::cyberark

#include "cyberark/passwords.hpp"

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/strprintf.hpp"
#include "cyberark/account_id.hpp"
#include "cyberark/answer.hpp"
#include "cyberark/url.hpp"

namespace morvath::cyberark {

std::string getPassword(const AuthToken& token, std::string_view id) {
  if (!isAccountId(id, kRetrieveIdDigits))
    logFatal(strprintf("account id validation failed %.*s\n", static_cast<int>(id.size()), id.data()));
  const std::string url = accountUrl(token, id, "/Password/Retrieve");
  const Response response = authenticatedPost(token, url, retrievalJson(token.vault->settings()));
  if (!response.error.empty()) {
    logLine(url);
    logLine("error on authenticatedpost");
    logFatal(response.error);
  }
  if (!isSuccess(response.status)) {
    logLine(url);
    logLine("error on unmarshal of password response");
    // An error object holds no secret; any other body is only described.
    if (isJsonObject(response.body)) logLine(response.body);
    logFatal(describe(answerError(HttpMethod::Post, url, {response.status, response.body}, "a password")));
  }
  // The vault answers a retrieval with the secret as one JSON string.
  const auto answer = nlohmann::json::parse(response.body, nullptr, false);
  if (answer.is_string()) return answer.get<std::string>();

  logLine(url);
  logLine("error on unmarshal of password response");
  if (answer.is_discarded()) {
    // A damaged string answer may still carry the secret, so its text is not logged.
    logLine(
        strprintf("the response (%zu bytes, HTTP %ld) is not JSON", response.body.size(), response.status));
    logFatal("the response is not a JSON string");
  }
  logLine(response.body);
  logFatal(strprintf("cannot unmarshal %s into a password string", answer.type_name()));
}

std::string putPassword(const AuthToken& token, std::string_view id, std::string_view secret) {
  const std::string url = accountUrl(token, id, "/Password/Update");
  const std::string body = toJson(PasswordPutPost{std::string(secret)});
  logDebug(url);  // never the body: it holds the secret
  const Response response = authenticatedPost(token, url, body);
  if (!response.error.empty()) {
    logLine("error calling authenticatedpost");
    logLine(url);
    if (response.outcomeUnknown)
      logFatal(response.error + "; getpassword shows the password the vault holds for " + std::string(id));
    logFatal(response.error);
  }
  // Stored only when the vault says so: an error status is never a success.
  if (!isSuccess(response.status)) {
    // The operator sees what the vault said; callers know the refusal by its text.
    logLine(describe(answerError(HttpMethod::Post, url, {response.status, response.body}, "")));
    return "unmarshal of response returned an unexpected body";
  }
  if (response.body.empty()) return {};
  logDebug(response.body);
  return "unmarshal of response returned an unexpected body";
}

}  // namespace morvath::cyberark

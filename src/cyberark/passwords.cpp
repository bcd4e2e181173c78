#include "cyberark/passwords.hpp"

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/strprintf.hpp"
#include "cyberark/account_id.hpp"
#include "cyberark/answer.hpp"
#include "cyberark/url.hpp"

namespace morvath::cyberark {

Result<Secret> getPassword(const AuthToken& token, std::string_view id) {
  if (!isAccountId(id, kRetrieveIdDigits))
    return Error{.kind = Error::Kind::Setting,
                 .message = "account id validation failed " + std::string(id) + "\n"};
  const std::string url = accountUrl(token, id, "/Password/Retrieve");
  auto response = sendPost(token, url, retrievalJson(token.vault->settings()));
  if (!response) {
    Error error = response.error();
    error.context = {url, "error on authenticatedpost"};
    return error;
  }
  Answer& answer = response.value();
  if (!isSuccess(answer.status)) {
    Error error = answerError(HttpMethod::Post, url, answer, "a password");
    error.context = {url, "error on unmarshal of password response"};
    // An error object holds no secret; any other body is only described.
    if (isJsonObject(answer.body)) error.context.push_back(answer.body);
    return error;
  }
  // The vault answers a retrieval with the secret as one JSON string.
  auto secret = nlohmann::json::parse(answer.body, nullptr, false);
  if (secret.is_string()) {
    // Only the Secret keeps the password: the answer and the parsed copy are wiped.
    Secret password(std::move(*secret.get_ptr<std::string*>()));
    wipeString(answer.body);
    return password;
  }

  Error error = answerError(HttpMethod::Post, url, answer, "a password");
  error.context = {url, "error on unmarshal of password response"};
  if (secret.is_discarded()) {
    // A damaged string answer may still carry the secret, so its text is not logged.
    error.context.push_back(
        strprintf("the response (%zu bytes, HTTP %ld) is not JSON", answer.body.size(), answer.status));
    error.summary = "the response is not a JSON string";
  } else {
    error.context.push_back(answer.body);
    error.summary = strprintf("cannot unmarshal %s into a password string", secret.type_name());
  }
  return error;
}

Result<void> putPassword(const AuthToken& token, std::string_view id, std::string_view secret) {
  const std::string url = accountUrl(token, id, "/Password/Update");
  const std::string body = toJson(PasswordPutPost{std::string(secret)});
  logDebug(url);  // never the body: it holds the secret
  auto response = sendPost(token, url, body);
  if (!response) {
    Error error = response.error();
    error.context = {"error calling authenticatedpost", url};
    if (error.outcomeUnknown)
      addHint(error, "getpassword shows the password the vault holds for " + std::string(id));
    return error;
  }
  const Answer& answer = response.value();
  // Stored only when the vault says so: an error status is never a success.
  if (isSuccess(answer.status) && answer.body.empty()) return {};
  Error error = answerError(HttpMethod::Post, url, answer, "");
  // The operator sees what the vault said; the failure keeps its own words.
  if (isSuccess(answer.status))
    logDebug(answer.body);
  else
    error.context = {describe(error)};
  error.summary = "unmarshal of response returned an unexpected body";
  return error;
}

}  // namespace morvath::cyberark

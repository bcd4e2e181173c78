#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "core/console.hpp"
#include "core/json_string.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "cyberark/requests.hpp"
#include "cyberark/session.hpp"

namespace morvath::cyberark {
namespace {

constexpr std::string_view logonPath = "/PasswordVault/API/Auth/LDAP/Logon";

// Terminal echo off for as long as it lives; the previous mode comes back
// whichever way the prompt is left.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

std::string promptPassword() {
  out("Vault password: ");
  std::optional<std::string> line;
  {
    EchoOff echoOff(STDIN_FILENO);
    line = readLine();
  }
  out("\n");  // the operator's Enter was not echoed
  return line.value_or("");
}

// The logon body: the four members in this order, "true" as a string.
std::string logonBody(std::string_view username, std::string_view password) {
  return "{\"username\":" + jsonQuote(username) + ",\"password\":" + jsonQuote(password) +
         ",\"newPassword\":" + jsonQuote("<optional>") + ",\"concurrentSession\":" + jsonQuote("true") + "}";
}

// The member's text, matched exactly or else without regard to case.
std::string member(const nlohmann::json& object, const std::string& key) {
  auto found = object.find(key);
  if (found == object.end()) {
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (strcasecmp(it.key().c_str(), key.c_str()) == 0) {
        found = it;
        break;
      }
    }
  }
  return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// A refused logon comes back as an error object instead of the token string;
// cutting a "token" out of it would only move the failure to the next request.
void refuseErrorAnswer(const std::string& body) {
  const auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (!parsed.is_object()) return;
  const std::string code = member(parsed, "ErrorCode");
  if (code.empty()) return;
  logFatal(strprintf("Logon failed: %s %s", code.c_str(), member(parsed, "ErrorMessage").c_str()));
}

}  // namespace

AuthToken Auth(std::string_view username, std::string_view password) {
  const std::string server = settings::getString("cyberarkurl");
  const std::string url = server + std::string(logonPath);
  std::string secret(password);
  if (secret.empty() && isatty(STDIN_FILENO)) secret = promptPassword();
  // An empty password is a failed logon that counts toward the user's lockout.
  if (secret.empty()) {
    logFatal(
        "Logon not tried: no vault password (set the password setting or PASSWORD, or run on a terminal)");
  }

  HttpResult result = sendRequest(Method::Post, url, nullptr, logonBody(username, secret));
  if (result.status == 0) logFatal(result.error);
  if (!result.error.empty()) out(result.error);  // a body cut short: go on with what arrived

  refuseErrorAnswer(result.body);
  if (result.body.size() < 2) {
    logFatal(
        strprintf("Logon failed: the vault answered with %zu bytes instead of a token", result.body.size()));
  }
  // The token is the JSON string answer without its quotation marks.
  return AuthToken{std::string(username), result.body.substr(1, result.body.size() - 2), server};
}

}  // namespace morvath::cyberark

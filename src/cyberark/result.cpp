/*
 * Turns an Error into one line of text: the kind picks the main part, then the warning about an
 * unknown outcome and the hint are appended where set.
 */
#include "cyberark/result.hpp"

#include "core/strprintf.hpp"

namespace morvath::cyberark {
namespace {

// Changes ASCII letters only, whatever the locale: "Get" becomes "GET".
std::string upper(std::string text) {
  for (auto& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

std::string describe(const Error& error) {
  std::string text;
  switch (error.kind) {
    case Error::Kind::Setting:
      text = error.message;
      break;
    case Error::Kind::Transport:
      text = error.method + " \"" + error.url + "\": " + error.message;
      break;
    case Error::Kind::Timeout:
      text = error.message + ": " + upper(error.method) + " " + error.url;
      break;
    case Error::Kind::Vault:
    case Error::Kind::Answer:
    case Error::Kind::Logon:
      text =
          error.kind == Error::Kind::Logon ? "Logon failed: " : upper(error.method) + " " + error.url + ": ";
      if (!error.code.empty()) {
        text += error.code + " " + error.message;
      } else {
        // Without a vault error code the status stands in: 503 with the message "busy" gives "HTTP
        // 503, busy".
        text += error.status != 0 ? strprintf("HTTP %ld", error.status) : std::string("no answer");
        if (!error.message.empty()) text += ", " + error.message;
      }
      break;
  }
  if (error.outcomeUnknown) text += "; the outcome is unknown: the vault may or may not have applied it";
  if (!error.hint.empty()) text += "; " + error.hint;
  return text;
}

}  // namespace morvath::cyberark

#include "cyberark/logon/logon_unit.hpp"

#include "core/strprintf.hpp"
#include "cyberark/answer.hpp"

namespace morvath::cyberark {
namespace {

constexpr std::string_view kLogoffPath = "/PasswordVault/API/Auth/Logoff";

}  // namespace

Result<void> askPasswordIfMissing(VaultSettings& settings, const LogonDialog& dialog, std::string_view prompt,
                                  std::string_view what, std::string_view noneGiven) {
  if (!settings.password.empty()) return {};
  auto asked = ask(dialog.answer, prompt);
  if (!asked) return asked.error();
  std::optional<std::string>& typed = asked.value();
  if (!typed) {
    return Error{.kind = Error::Kind::Setting,
                 .message = strprintf("the password setting is not set: give %s in the configuration file "
                                      "named above or as the environment variable PASSWORD",
                                      what)};
  }
  if (typed->empty()) return Error{.kind = Error::Kind::Setting, .message = std::string(noneGiven)};
  settings.password = std::move(*typed);
  return {};
}

Result<void> logOffAtVault(const LogonLink& link) {
  const std::string target = link.vaultUrl(kLogoffPath);
  Result<Answer> reply = link.send(LogonRequest{.url = target, .withToken = true, .limit = kAnswerLimit});
  if (!reply) return reply.error();
  if (!isSuccess(reply.value().status)) return answerError(HttpMethod::Post, target, reply.value(), "");
  return {};
}

}  // namespace morvath::cyberark

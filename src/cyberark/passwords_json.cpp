#include "core/settings.hpp"
#include "cyberark/json_write.hpp"
#include "cyberark/passwords.hpp"

namespace morvath::cyberark {

std::string toJson(const PasswordRetrievePost& body) {
  std::string out = "{";
  jsonw::appendKey(out, "reason", true);
  jsonw::appendString(out, body.Reason);
  jsonw::appendKey(out, "ActionType");
  jsonw::appendString(out, body.Actiontype);
  jsonw::appendKey(out, "Machine");
  jsonw::appendString(out, body.Machine);
  out += '}';
  return out;
}

std::string toJson(const PasswordPutPost& body) {
  std::string out = "{";
  jsonw::appendKey(out, "NewCredentials", true);
  jsonw::appendString(out, body.NewCredentials);
  out += '}';
  return out;
}

PasswordRetrievePost retrieveBody() {
  std::string machine = settings::getString("machine");
  if (machine.empty()) machine = "127.0.0.1";
  return {"QDX Access for account management", "show", std::move(machine)};
}

}  // namespace morvath::cyberark

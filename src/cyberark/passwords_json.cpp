#include "core/settings.hpp"
#include "cyberark/passwords.hpp"

namespace morvath::cyberark {

PasswordRetrievePost retrieveBody() {
  std::string machine = settings::getString("machine");
  if (machine.empty()) machine = "127.0.0.1";
  return {"QDX Access for account management", "show", std::move(machine)};
}

}  // namespace morvath::cyberark

/*
 * Keeps one vault session for the whole process, opened from the settings and replaced at each
 * logon.
 */
#include <optional>

#include "core/log.hpp"
#include "core/settings.hpp"
#include "cyberark/requests.hpp"

namespace morvath::cyberark {
namespace {

std::optional<Vault>& testClient() {
  static std::optional<Vault> client;
  return client;
}

}  // namespace

AuthToken logOnFromSettings(std::string_view username, std::string_view password) {
  // The old session is logged off before its client is replaced.
  closeSession();
  VaultSettings settings;
  settings.address = settings::getString("cyberarkurl");
  settings.caBundle = settings::getString("cacert");
  settings.noCache = settings::getBool("nocache");
  settings.safe = settings::getString("safe");
  settings.consoleAddress = settings::getString("consoleaddress");
  settings.user = username;
  settings.password = password;
  auto vault = Vault::open(std::move(settings));
  if (!vault) logFatal(describe(vault.error()));
  Vault& client = testClient().emplace(std::move(vault).value());
  if (auto logon = client.logon(); !logon) logFatal(describe(logon.error()));
  // The token points at the stored client, so it must not be used after closeSession or another
  // logon.
  return AuthToken{std::string(username), client.url(""), &client};
}

void closeSession() {
  // A failed logoff is ignored, and the client is dropped either way.
  if (testClient()) (void)testClient()->logoff();
  testClient().reset();
}

}  // namespace morvath::cyberark

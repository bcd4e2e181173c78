/*
 * Registers listsafes and runs it: a vault session supplies the token, getSafes uses it to fetch
 * the safes, and the table is built whole in one string before it is printed.
 */
#include "cmd/commands.hpp"
#include "cmd/vault_session.hpp"
#include "cmd/tables.hpp"
#include "core/console.hpp"
#include "core/settings.hpp"
#include "cyberark/safes.hpp"

namespace morvath::cmd {

void registerListSafes(Command& root) {
  root.addCommand({.name = "listsafes",
                   .shortHelp = "List the available CyberArk Safes",
                   .longHelp = "List the available CyberArk Safes\n           ",
                   .action = runListSafes});
}

void runListSafes(const Invocation&) {
  // A named local, so that the session outlives the token taken from it and the request made with
  // it.
  VaultSession session;
  const cyberark::AuthToken token = session.token();
  std::string table;
  appendSafesTable(table, cyberark::getSafes(token));
  out(table);
}

}  // namespace morvath::cmd

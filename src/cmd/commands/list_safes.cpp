/*
 * Fetches the safes from the vault in one session and prints them as a JSON document or as a
 * table, ending the run if the request fails.
 */
#include "cmd/commands/commands.hpp"
#include "cmd/json_results.hpp"
#include "cmd/output_format.hpp"
#include "cmd/tables.hpp"
#include "cmd/vault_session.hpp"
#include "core/console.hpp"
#include "core/settings.hpp"
#include "cyberark/safes.hpp"

namespace morvath::cmd {

void registerListSafes(Command& root) {
  Command& cmd = root.addCommand({.name = "listsafes",
                                  .shortHelp = "List the available CyberArk Safes",
                                  .longHelp = "List the available CyberArk Safes\n           ",
                                  .action = runListSafes});
  addOutputFlag(cmd);
}

void runListSafes(const Invocation& inv) {
  VaultSession session;
  const cyberark::AuthToken token = session.token();
  const auto safes = valueOrEnd(cyberark::getSafes(token));
  // The return keeps the table from following the document, so standard output holds JSON alone.
  if (jsonOutput(inv)) return outDocument(safesJson(safes));
  std::string table;
  appendSafesTable(table, safes);
  out(table);
}

}  // namespace morvath::cmd

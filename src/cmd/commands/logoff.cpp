/*
 * Ends the session kept for the current vault settings, working only from the kept one: no
 * VaultSession is opened, so logging off never causes a new logon.
 */
#include "cmd/commands/commands.hpp"
#include "cmd/end_run.hpp"
#include "cmd/vault_session.hpp"
#include "core/console.hpp"
#include "core/terminal_text.hpp"

namespace morvath::cmd {

void registerLogoff(Command& root) {
  root.addCommand({.name = "logoff",
                   .shortHelp = "End the kept session at the vault and forget it",
                   .longHelp =
                       "End the session that 'morvath logon' or an earlier command kept for this vault,\n"
                       "user and logon method: at the vault (or at CyberArk Identity for its tokens),\n"
                       "and in the kernel keyring. Nothing to do when no session is kept.",
                   .action = runLogoff});
}

void runLogoff(const Invocation&) {
  const cyberark::VaultSettings settings = vaultSettingsOrEnd();
  auto kept = findKeptSession(settings);
  const std::string who = terminalSafe(settings.user);
  // Having nothing to end counts as success, so the command can be repeated.
  if (!kept) {
    out("No session is kept for " + who + " at " + settings.address + ".\n");
    return;
  }
  // False is no failure here: the vault had already ended the session, and only the message
  // differs. A real error ends the run inside valueOrEnd.
  const bool ended = valueOrEnd(endKeptSession(settings, std::move(*kept)));
  if (ended)
    out("Logged off " + who + "; the session is ended and forgotten.\n");
  else
    out("The session of " + who + " had already ended at the vault; it is forgotten.\n");
}

}  // namespace morvath::cmd

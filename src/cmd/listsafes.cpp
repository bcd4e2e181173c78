/*
 * Registers listsafes with an action that makes no request and reads no flag: it ends the run
 * through logFatal with a fixed message.
 */
#include "cmd/commands.hpp"
#include "core/log.hpp"

namespace morvath::cmd {

void registerListSafes(Command& root) {
  root.addCommand({.name = "listsafes",
                   .shortHelp = "List the available CyberArk Safes",
                   .longHelp = "List the available CyberArk Safes\n           ",
                   .action = runListSafes});
}

void runListSafes(const Invocation&) { logFatal("listsafes is not available yet"); }

}  // namespace morvath::cmd

/*
 * Registers a placeholder command whose action prints one fixed line and neither opens a vault
 * session nor touches a record, so it can be run without effect.
 */
#include "cmd/commands/commands.hpp"
#include "core/console.hpp"

namespace morvath::cmd {

void registerMigrate(Command& root) {
  root.addCommand({.name = "migrate",
                   .shortHelp = "Reserved for migrating records; prints \"migrate called\"",
                   .longHelp =
                       "Reserved for a future migration of account records. It reads the configuration\n"
                       "like every other command, prints \"migrate called\" and changes nothing.",
                   .action = runMigrate});
}

void runMigrate(const Invocation&) { out("migrate called\n"); }

}  // namespace morvath::cmd

/*
 * Registers migrate, whose action prints one fixed line and ignores the invocation it is given; no
 * vault request is made.
 */
#include "cmd/commands.hpp"
#include "core/console.hpp"

namespace morvath::cmd {

void registerMigrate(Command& root) {
  root.addCommand({.name = "migrate",
                   .shortHelp = "A brief description of your command",
                   .longHelp = kPlaceholderLongHelp,
                   .action = runMigrate});
}

void runMigrate(const Invocation&) { out("migrate called\n"); }

}  // namespace morvath::cmd

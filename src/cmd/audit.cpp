#include "cmd/commands.hpp"
#include "core/log.hpp"

namespace morvath::cmd {

void registerAudit(Command& root) {
  root.addCommand({.name = "audit",
                   .shortHelp = "A brief description of your command",
                   .longHelp = kPlaceholderLongHelp,
                   .action = runAudit});
}

void runAudit(const Invocation&) { logFatal("audit is not available yet"); }

}  // namespace morvath::cmd

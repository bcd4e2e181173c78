#include "cmd/commands.hpp"
#include "core/log.hpp"

namespace morvath::cmd {

void registerGetMfa(Command& root) {
  root.addCommand({.name = "getmfa",
                   .shortHelp = "A brief description of your command",
                   .longHelp = kPlaceholderLongHelp,
                   .action = runGetMfa});
}

void runGetMfa(const Invocation&) { logFatal("getmfa is not available yet"); }

}  // namespace morvath::cmd

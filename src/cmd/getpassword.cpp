#include "cmd/commands.hpp"
#include "core/log.hpp"

namespace morvath::cmd {

void registerGetPassword(Command& root) {
  Command& cmd =
      root.addCommand({.name = "getpassword",
                       .shortHelp = "Retrieve the password from CyberArk for a specified account",
                       .longHelp = "Retrieve the password from CyberArk for a specified account\n         ",
                       .action = runGetPassword});
  cmd.addBoolFlag("displaypass", "Display the password on the screen in plain text").bindTo("displaypass");
}

void runGetPassword(const Invocation&) { logFatal("getpassword is not available yet"); }

}  // namespace morvath::cmd

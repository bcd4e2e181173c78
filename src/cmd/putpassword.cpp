#include "cmd/commands.hpp"
#include "core/log.hpp"

namespace morvath::cmd {

void registerPutPassword(Command& root) {
  Command& cmd = root.addCommand(
      {.name = "putpassword",
       .shortHelp = "Storing or updating a password value in CyberArk",
       .longHelp = "Allows you to use the standard filtering to find and\n\tupdate an accounts password in "
                   "CyberArk.\n\t\n\tThe filtering criteria must return only a single account for \n\tthe "
                   "password update.   Any filter that returns more than one \n\taccount will fail.",
       .action = runPutPassword});
  cmd.addTextFlag("accountpassword", "Password for the account to be stored in CyberArk");
}

void runPutPassword(const Invocation&) { logFatal("putpassword is not available yet"); }

}  // namespace morvath::cmd

#include "cmd/commands.hpp"
#include "core/log.hpp"

namespace morvath::cmd {

void registerDeleteAccount(Command& root) {
  Command& cmd = root.addCommand(
      {.name = "deleteaccount",
       .shortHelp = "Permanently remove an account entry from Cyberark",
       .longHelp =
           "This command will remove an account from Cyberark Permanenatly.\n\tIt uses filters to reduce the "
           "account list to a single specific account for deletion.\n\t\n\tIf the filter does not reduce the "
           "number of accounts to exactly 1 the command will fail and\n\tno accounts will be removed.",
       .action = runDeleteAccount});
  cmd.addBoolFlag("unsafedelete", "Unsafe delete, will delete all accounts in the filter ** VERY UNSAFE **");
}

void runDeleteAccount(const Invocation&) { logFatal("deleteaccount is not available yet"); }

}  // namespace morvath::cmd

#include "cmd/commands.hpp"
#include "core/log.hpp"

namespace morvath::cmd {

void registerUpdateAccount(Command& root) {
  Command& cmd = root.addCommand(
      {.name = "updateaccount",
       .shortHelp = "Updates information in CyberArk for a given account record",
       .longHelp = "Updates information about an account in CyberArk. \n\t\n\tThis command allows the "
                   "updating of multiple attributes for a CyberArk accout\n\tincluding:\n\t\n\t  - AWS "
                   "Account ID\n\t  - AWS Account Name\n\t  - Platform ID\n\t  - Account Name\n\t  \n\t This "
                   "does not allow for the updating of the stored password information which \n\t is "
                   "accomplished with the 'putpassword' command.",
       .action = runUpdateAccount});
  cmd.addTextFlag("id", "Filter on Id for the accounts to list");
  cmd.addTextFlag("name", "Filter on Name for the accounts to list");
  cmd.addTextFlag("platformid", "Filter on Platformid for the accounts to list");
  cmd.addTextFlag("safe", "Filter on safe name for the accounts to list");
  cmd.addTextFlag("accountnum", "Filter on accountnum for the accounts to list");
  cmd.addTextFlag("awsaccountname", "Filter on accountname for the accounts to list");
  // Shadows the persistent --search (and with it -s) on this command; not bound to the search setting.
  cmd.addTextFlag("search", "Filter on any attribute for the accounts to list");
  cmd.addTextFlag("set-name", "Set new Name for the account");
  cmd.addTextFlag("set-platformid", "Set new Platformid for the account");
  cmd.addTextFlag("set-accountnum", "Set new accountnum for the account");
  cmd.addTextFlag("set-awsaccountname", "Set new accountname for the account");
}

void runUpdateAccount(const Invocation&) { logFatal("updateaccount is not available yet"); }

}  // namespace morvath::cmd

#include "cmd/commands.hpp"
#include "core/log.hpp"

namespace morvath::cmd {

void registerList(Command& root) {
  Command& list = root.addCommand({.name = "list",
                                   .shortHelp = "List CyberArk Accounts available to the logged in user",
                                   .longHelp = "List CyberArk Accounts available to the logged in user",
                                   .version = "No Version Specified",
                                   .action = runList});
  list.addTextFlag("id", "Filter on Id for the accounts to list");
  list.addTextFlag("name", "Filter on Name for the accounts to list");
  list.addTextFlag("platformid", "Filter on Platformid for the accounts to list");
  list.addTextFlag("safe", "Filter on safename for the accounts to list");
  list.addTextFlag("accountnum", "Filter on accountnum for the accounts to list");
  list.addTextFlag("accountname", "Filter on accountname for the accounts to list");
  list.addBoolFlag("nocache", "Do not use the cache file and refresh cache from CyberArk").bindTo("nocache");
}

void runList(const Invocation&) { logFatal("list is not available yet"); }

}  // namespace morvath::cmd

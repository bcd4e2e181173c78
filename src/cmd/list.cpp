#include "cmd/commands.hpp"
#include "cmd/filteraccounts.hpp"
#include "cmd/tables.hpp"
#include "core/console.hpp"
#include "core/settings.hpp"
#include "cyberark/accounts.hpp"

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

void runList(const Invocation& inv) {
  const auto token = cyberark::Auth(settings::getString("username"), settings::getString("password"));
  auto listing = cyberark::GetAccounts(token);
  listing.map.reset();  // it points into the list, which the filter takes over
  const auto selected =
      FilterAccts(std::move(listing.accounts), inv.text("id"), inv.text("accountname"), inv.text("name"),
                  inv.text("accountnum"), inv.text("safe"), inv.text("platformid"), inv.text("search"));
  std::string table;
  appendAccountsTable(table, selected, [](std::string& buffer) {
    out(buffer);
    buffer.clear();
  });
  out(table);
}

}  // namespace morvath::cmd

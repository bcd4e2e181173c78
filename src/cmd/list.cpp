/*
 * Adds the list command to the command tree and runs it: log in, fetch the accounts, narrow them
 * by the flag values, print them as a table. Registration stores runList as the action, and
 * runList looks the filter values up by name, so a flag renamed in one function must be renamed in
 * the other. The account list changes hands on the way: it is moved into the filter, and only the
 * filtered result reaches the table.
 */
#include "cmd/commands.hpp"
#include "cmd/filter_accounts.hpp"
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
  // runList does not read this flag itself: its value is bound to the name nocache rather than
  // passed along to getAccounts.
  list.addBoolFlag("nocache", "Do not use the cache file and refresh cache from CyberArk").bindTo("nocache");
}

void runList(const Invocation& inv) {
  const auto token = cyberark::Auth(settings::getString("username"), settings::getString("password"));
  auto listing = cyberark::getAccounts(token);
  listing.map.reset();  // it points into the list, which the filter takes over
  const auto selected = filterAccounts(std::move(listing.accounts), {.id = inv.text("id"),
                                                                     .accountName = inv.text("accountname"),
                                                                     .name = inv.text("name"),
                                                                     .accountNumber = inv.text("accountnum"),
                                                                     .safe = inv.text("safe"),
                                                                     .platformId = inv.text("platformid"),
                                                                     .search = inv.text("search")});
  std::string table;
  // The callback prints what has gathered so far and empties the buffer, so no row is printed
  // twice; what is left after the last call is printed below.
  appendAccountsTable(table, selected, [](std::string& buffer) {
    out(buffer);
    buffer.clear();
  });
  out(table);
}

}  // namespace morvath::cmd

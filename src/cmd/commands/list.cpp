#include "cmd/account_listing.hpp"
#include "cmd/commands/commands.hpp"
#include "cmd/filter_accounts.hpp"
#include "cmd/json_results.hpp"
#include "cmd/output_format.hpp"
#include "cmd/program_version.hpp"
#include "cmd/tables.hpp"
#include "cmd/vault_session.hpp"
#include "core/console.hpp"
#include "core/settings.hpp"
#include "cyberark/account_list_view.hpp"
#include "cyberark/accounts.hpp"

namespace morvath::cmd {

void registerList(Command& root) {
  Command& list = root.addCommand({.name = "list",
                                   .shortHelp = "List CyberArk Accounts available to the logged in user",
                                   .longHelp = "List CyberArk Accounts available to the logged in user",
                                   .version = programVersion(),
                                   .action = runList});
  list.addTextFlag("id", "Filter on Id for the accounts to list");
  list.addTextFlag("name", "Filter on Name for the accounts to list");
  list.addTextFlag("platformid", "Filter on Platformid for the accounts to list");
  list.addTextFlag("safe", "Filter on safename for the accounts to list");
  list.addTextFlag("accountnum", "Filter on accountnum for the accounts to list");
  list.addTextFlag("accountname", "Filter on accountname for the accounts to list");
  list.addBoolFlag("nocache", "Do not use the cache file and refresh cache from CyberArk").bindTo("nocache");
  addOutputFlag(list);
}

void runList(const Invocation& inv) {
  VaultSession session;
  const cyberark::AuthToken token = session.token();
  const AccountFilter filter{.id = inv.text("id"),
                             .accountName = inv.text("accountname"),
                             .name = inv.text("name"),
                             .accountNumber = inv.text("accountnum"),
                             .safe = inv.text("safe"),
                             .platformId = inv.text("platformid"),
                             .search = inv.text("search")};
  if (jsonOutput(inv)) {
    auto listing = accountsOrEnd(token);
    listing.map.reset();  // it points into the list, which the filter takes over
    return outDocument(accountsJson(filterAccountsOrEnd(std::move(listing.accounts), filter)));
  }
  std::string table;
  const auto drain = [](std::string& buffer) {
    out(buffer);
    buffer.clear();
  };
  if (cyberark::accountsCacheServes(token)) {
    // Rows go straight from the cache file to the output: a large list is
    // never copied into records.
    cyberark::AccountListView list(session.vault().settings().cache);
    valueOrEnd(list.open());
    reportLeftOut(list.leftOut());
    checkFilterOrEnd(filter);
    AccountsTableWriter writer(table, drain);
    valueOrEnd(list.forEach([&](const cyberark::PasswordVaultAccountView& a) {
      if (filter.selects(a)) writer.add(a);
    }));
    writer.finish();
  } else {
    auto listing = accountsOrEnd(token);
    listing.map.reset();  // it points into the list, which the filter takes over
    appendAccountsTable(table, filterAccountsOrEnd(std::move(listing.accounts), filter), drain);
  }
  out(table);
}

}  // namespace morvath::cmd

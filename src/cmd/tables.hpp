#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "cyberark/accounts.hpp"
#include "cyberark/safes.hpp"

// The tables of the listing commands, built in one buffer so that a listing of
// many thousand records reaches standard output in a few large writes.
namespace morvath::cmd {

// Appends `text` padded with blanks to `width` characters (not bytes); a
// longer text is appended whole. Control characters are shown escaped.
void appendPadded(std::string& out, std::string_view text, std::size_t width);

// Called whenever the buffer has grown large; it writes the buffer's content
// away and clears it, so that a long table needs little memory.
using Drain = std::function<void(std::string& buffer)>;

// "Accounts List :", the heading, the rule, two lines per record, "Done.".
// A record the vault marks sealed shows "  (sealed <date>)" after its user
// name, the last column of its first line: the columns before it, and the
// name line, stay as they are.
void appendAccountsTable(std::string& out, const cyberark::PasswordVaultAccounts& accounts,
                         const Drain& drain = {});

// The same table a record at a time, for records that are not kept: the
// heading at construction, "Done." at finish().
class AccountsTableWriter {
 public:
  AccountsTableWriter(std::string& out, Drain drain);

  template <class Account>
  void add(const Account& a) {
    addRow(a.id, a.safeName, a.platformAccount.awsAccountId, a.userName, a.name,
           a.platformAccount.rootSealed);
  }
  void finish();

 private:
  void addRow(std::string_view id, std::string_view safe, std::string_view number, std::string_view user,
              std::string_view name, std::string_view sealed);

  std::string& out_;
  Drain drain_;
  long long rows_ = 0;
};

// The heading, an empty line, then two lines per safe.
void appendSafesTable(std::string& out, const cyberark::PasswordSafes& safes);

}  // namespace morvath::cmd

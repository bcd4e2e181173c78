#pragma once

#include <string>
#include <string_view>

#include "cyberark/accounts.hpp"

// Console helpers shared by the command actions.
namespace morvath::cmd {

// True when `text` is exactly twelve characters 0 to 9.
bool accountNum(std::string_view text);

// Writes `prompt` (no line break) and waits for one line of standard input.
void pauseUntilEnter(std::string_view prompt);

// Writes "<prompt> -> " and reads one line. Returns true when the answer,
// trimmed and in lower case, is NOT `expected`: the action is not confirmed.
bool confirmAction(std::string_view prompt, std::string_view expected);

// Id, safe, AWS account name and number of each record, then an empty line.
void displayAccts(const cyberark::PasswordVaultAccounts& accounts);

// Logs name, id, safe, AWS account name and number of each record, each
// record ended by a "---" line: what a command that needs exactly one record
// shows when the filter selected some other number.
void logRecordLines(const cyberark::PasswordVaultAccounts& accounts);

// Stores `password` on each password record of the list. At the first failure
// it prints the two "**" lines and returns that error; empty when all worked.
std::string setAcctPairPassword(const cyberark::AuthToken& token,
                                const cyberark::PasswordVaultAccounts& accounts, std::string_view password);

}  // namespace morvath::cmd

#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "cyberark/accounts.hpp"

// The record descriptions the commands print or log: the same shape, one line
// per chosen text of each record, told apart only by their labels.
namespace morvath::cmd {

// One line of a record's description: prefix, the text, suffix.
struct RecordLine {
  std::string_view prefix;
  const std::string& (*text)(const cyberark::PasswordVaultAccount&);
  std::string_view suffix;
};

// Gives `emit` the lines of each record in turn (the texts with control
// characters escaped), then `end` after each record unless it is empty.
void describeRecords(const cyberark::PasswordVaultAccounts& accounts, std::span<const RecordLine> lines,
                     std::string_view end, const std::function<void(std::string_view)>& emit);

// Id, safe, AWS account name and number of each record, then an empty line.
void showRecords(const cyberark::PasswordVaultAccounts& accounts);

// Logs name, id, safe, AWS account name and number of each record, each
// record ended by a "---" line: what a command that needs exactly one record
// shows when the filter selected some other number.
void logRecords(const cyberark::PasswordVaultAccounts& accounts);

// The same texts labelled, as the deletion logs what it selected.
void logLabelledRecords(const cyberark::PasswordVaultAccounts& accounts);

}  // namespace morvath::cmd

#include "cmd/tables.hpp"

#include <charconv>
#include <utility>

#include "core/terminal_text.hpp"

namespace morvath::cmd {
namespace {

std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Vault text as a terminal may show it; the common plain text is not copied.
void appendSafe(std::string& out, std::string_view text) {
  if (isTerminalSafe(text)) {
    out += text;
  } else {
    out += terminalSafe(text);
  }
}

// printf's %<width>d.
void appendNumber(std::string& out, long long number, std::size_t width) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  const auto length = static_cast<std::size_t>(end - digits);
  if (length < width) out.append(width - length, ' ');
  out.append(digits, end);
}

// "%4d. %-8s %-28s %-12s %s\n      %s\n", with the number column given as text
// so that the rule can use it too; a seal's date after the user name.
void appendAccountRow(std::string& out, std::string_view id, std::string_view safe, std::string_view number,
                      std::string_view user, std::string_view name, std::string_view sealed = {}) {
  appendPadded(out, id, 8);
  out += ' ';
  appendPadded(out, safe, 28);
  out += ' ';
  appendPadded(out, number, 12);
  out += ' ';
  appendSafe(out, user);
  if (!sealed.empty()) {
    out += "  (sealed ";
    appendSafe(out, sealed);
    out += ')';
  }
  out += "\n      ";
  appendSafe(out, name);
  out += '\n';
}

void appendSafeRow(std::string& out, long long number, std::string_view name, std::string_view urlId,
                   std::string_view description) {
  appendNumber(out, number, 3);
  out += ". ";
  appendPadded(out, name, 28);
  out += " | ";
  appendPadded(out, urlId, 28);
  out += "\n     Desc : ";
  appendSafe(out, description);
  out += '\n';
}

}  // namespace

void appendPadded(std::string& out, std::string_view text, std::size_t width) {
  if (!isTerminalSafe(text)) {
    appendPadded(out, terminalSafe(text), width);
    return;
  }
  out += text;
  // A character takes at most four bytes, so long texts need no counting.
  const std::size_t length = text.size() >= 4 * width ? width : characters(text);
  if (length < width) out.append(width - length, ' ');
}

void appendAccountsTable(std::string& out, const cyberark::PasswordVaultAccounts& accounts,
                         const Drain& drain) {
  if (!drain) out.reserve(out.size() + 160 * accounts.records.size() + 256);
  AccountsTableWriter table(out, drain);
  for (const auto& a : accounts.records) table.add(a);
  table.finish();
}

AccountsTableWriter::AccountsTableWriter(std::string& out, Drain drain)
    : out_(out), drain_(std::move(drain)) {
  out_ += "Accounts List :\n";
  appendNumber(out_, 9999, 4);
  out_ += ". ";
  appendAccountRow(out_, "ID", "Safe Name", "AWS Account", "Account Username", "Name");
  out_ += "----- ";
  appendAccountRow(out_, "--------", "---------", "-----------", "----------------", "----");
}

void AccountsTableWriter::addRow(std::string_view id, std::string_view safe, std::string_view number,
                                 std::string_view user, std::string_view name, std::string_view sealed) {
  constexpr std::size_t kChunk = 1 << 20;
  appendNumber(out_, ++rows_, 4);
  out_ += ". ";
  appendAccountRow(out_, id, safe, number, user, name, sealed);
  if (drain_ && out_.size() >= kChunk) drain_(out_);
}

void AccountsTableWriter::finish() { out_ += "Done.\n"; }

void appendSafesTable(std::string& out, const cyberark::PasswordSafes& safes) {
  appendSafeRow(out, 0, "SafeName", "Safe URL Id", "");
  out += '\n';
  long long number = 0;
  for (const auto& safe : safes.safes)
    appendSafeRow(out, ++number, safe.safeName, safe.safeUrlId, safe.description);
}

}  // namespace morvath::cmd

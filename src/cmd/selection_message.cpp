#include "cmd/selection_message.hpp"

#include <algorithm>
#include <array>

#include "cmd/tables.hpp"

namespace morvath::cmd {
namespace {

// Characters as the padding counts them: every byte but UTF-8 continuations.
std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::string selectionMessage(const std::vector<const cyberark::PasswordVaultAccount*>& records) {
  using Texts = std::array<const std::string*, 4>;
  std::vector<Texts> rows;
  std::array<std::size_t, 4> widths{};
  for (const auto* a : records) {
    rows.push_back({&a->id, &a->safeName, &a->platformAccount.awsAccountId, &a->name});
    for (std::size_t i = 0; i < 4; ++i) widths[i] = std::max(widths[i], characters(*rows.back()[i]));
  }
  std::string message = "The search selected these records; narrow it to one account:";
  for (const Texts& row : rows) {
    message += "\n  ";
    for (std::size_t i = 0; i < 3; ++i) {
      appendPadded(message, *row[i], widths[i]);
      message += "  ";
    }
    message += *row[3];
  }
  return message;
}

std::string selectionMessage(const cyberark::PasswordVaultAccounts& accounts) {
  std::vector<const cyberark::PasswordVaultAccount*> records;
  for (const auto& a : accounts.records) records.push_back(&a);
  return selectionMessage(records);
}

}  // namespace morvath::cmd

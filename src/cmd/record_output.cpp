#include "cmd/record_output.hpp"

#include <string>

#include "core/console.hpp"
#include "core/log.hpp"
#include "core/terminal_text.hpp"

namespace morvath::cmd {
namespace {

using cyberark::PasswordVaultAccount;

const std::string& id(const PasswordVaultAccount& a) { return a.id; }
const std::string& name(const PasswordVaultAccount& a) { return a.name; }
const std::string& safe(const PasswordVaultAccount& a) { return a.safeName; }
const std::string& awsName(const PasswordVaultAccount& a) { return a.platformAccount.accountName; }
const std::string& awsNumber(const PasswordVaultAccount& a) { return a.platformAccount.awsAccountId; }

void logText(std::string_view text) { logLine(text); }
void outText(std::string_view text) { out(text); }

}  // namespace

void describeRecords(const cyberark::PasswordVaultAccounts& accounts, std::span<const RecordLine> lines,
                     std::string_view end, const std::function<void(std::string_view)>& emit) {
  std::string line;
  for (const auto& record : accounts.records) {
    for (const auto& [prefix, text, suffix] : lines) {
      line.assign(prefix).append(terminalSafe(text(record))).append(suffix);
      emit(line);
    }
    if (!end.empty()) emit(end);
  }
}

void showRecords(const cyberark::PasswordVaultAccounts& accounts) {
  static constexpr RecordLine lines[] = {{"Vault ID : ", id, "\n"},
                                         {"Safe : ", safe, "\n"},
                                         {"AWS Account Name : ", awsName, "\n"},
                                         {"AWS Account : ", awsNumber, "\n\n"}};
  describeRecords(accounts, lines, "", outText);
}

void logRecords(const cyberark::PasswordVaultAccounts& accounts) {
  static constexpr RecordLine lines[] = {
      {"", name, ""}, {"", id, ""}, {"", safe, ""}, {"", awsName, ""}, {"", awsNumber, ""}};
  describeRecords(accounts, lines, "---", logText);
}

void logLabelledRecords(const cyberark::PasswordVaultAccounts& accounts) {
  static constexpr RecordLine lines[] = {{"Safe ID : [ ", id, " ]"},
                                         {"Name: [ ", name, " ]"},
                                         {"Safe : [ ", safe, " ]"},
                                         {"Account Name : [ ", awsName, " ]"},
                                         {"Account Number : [ ", awsNumber, " ]"}};
  describeRecords(accounts, lines, "---", logText);
}

}  // namespace morvath::cmd

#include "cmd/audit_report.hpp"
#include "cmd/commands.hpp"
#include "cmd/vault_session.hpp"
#include "cmd/filter_accounts.hpp"
#include "core/console.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/account_id.hpp"

namespace morvath::cmd {

void registerAudit(Command& root) {
  root.addCommand({.name = "audit",
                   .shortHelp = "A brief description of your command",
                   .longHelp = kPlaceholderLongHelp,
                   .action = runAudit});
}

std::string auditReport(std::string_view accountNumber, const cyberark::AccountGroup& records) {
  const std::string number(accountNumber);
  std::string report = strprintf("\nAudit report for AWS account %s\n", terminalSafe(number).c_str());
  if (!cyberark::isAccountNumber(number))
    return report + "  Account Number failed validation must be 12 digits\n";
  if (records.size() != 2) {
    return report +
           strprintf(" Account does not have a password and MFA vault pair %d account entries found.\n",
                     static_cast<int>(records.size())) +
           " Non-standard account configuration further auditing checks skipped...\n";
  }
  const cyberark::PasswordVaultAccount& first = *records[0];
  const cyberark::PasswordVaultAccount& second = *records[1];
  const std::size_t heading = report.size();
  const bool pair =
      (first.platformId == cyberark::kPasswordPlatform && second.platformId == cyberark::kMfaPlatform) ||
      (first.platformId == cyberark::kMfaPlatform && second.platformId == cyberark::kPasswordPlatform);
  if (!pair) {
    report += strprintf("  Vault platforms are not in a Password and MFA pair [%s and %s ]\n",
                        terminalSafe(first.platformId).c_str(), terminalSafe(second.platformId).c_str());
  }
  if (first.name != second.name)
    report += strprintf("  Account names do not match [%s and %s ]\n", terminalSafe(first.name).c_str(),
                        terminalSafe(second.name).c_str());
  if (first.userName != second.userName) {
    report += strprintf("  Account root user names do not match [%s and %s ]\n",
                        terminalSafe(first.userName).c_str(), terminalSafe(second.userName).c_str());
  }
  if (report.size() == heading) report += "  No issues found.\n";
  return report;
}

void auditAwsAccount(std::string_view accountNumber, const cyberark::AccountGroup& records) {
  out(auditReport(accountNumber, records));
}

void runAudit(const Invocation& inv) {
  VaultSession session;
  const cyberark::AuthToken token = session.token();
  cyberark::AccountListing listing = cyberark::getAccounts(token);
  // The map is ordered by account number, so the reports come in ascending
  // order and two audits of the same vault can be compared line by line.
  for (const auto& [number, records] : keepGroupsMatching(*listing.map, inv.text("search")))
    auditAwsAccount(number, records);
}

}  // namespace morvath::cmd

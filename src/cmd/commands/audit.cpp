#include "cmd/account_listing.hpp"
#include "cmd/audit_report.hpp"
#include "cmd/commands/commands.hpp"
#include "cmd/end_run.hpp"
#include "cmd/filter_accounts.hpp"
#include "cmd/json_results.hpp"
#include "cmd/output_format.hpp"
#include "cmd/vault_session.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/account_id.hpp"

namespace morvath::cmd {

void registerAudit(Command& root) {
  Command& cmd = root.addCommand(
      {.name = "audit",
       .shortHelp = "Check that every AWS account has one password and one MFA record that agree",
       .longHelp = "Prints one report per AWS account in the vault, in ascending order of account number.\n"
                   "An account passes when its number has 12 digits and it has exactly two records,\n"
                   "one on the password platform and one on the MFA platform, with the same record\n"
                   "name and the same root user name. Nothing in the vault is changed.\n"
                   "\n"
                   "--search keeps only the accounts whose every record contains the search text.\n"
                   "--check makes the exit status 1 when any report names an issue, for scheduled\n"
                   "jobs; -o json prints the reports as one JSON document.",
       .action = runAudit});
  cmd.addBoolFlag("check", "Exit with status 1 when any report names an issue");
  addOutputFlag(cmd);
}

void runAudit(const Invocation& inv) {
  VaultSession session;
  const cyberark::AuthToken token = session.token();
  cyberark::AccountListing listing = accountsOrEnd(token);
  const bool json = jsonOutput(inv);
  std::vector<AuditResult> results;
  std::size_t audited = 0, withIssues = 0;
  // The map is ordered by account number, so the reports come in ascending
  // order and two audits of the same vault can be compared line by line.
  for (const auto& [number, records] : keepGroupsMatching(*listing.map, inv.text("search"))) {
    std::vector<std::string> findings = auditFindings(number, records);
    ++audited;
    if (!findings.empty()) ++withIssues;
    if (!json) {
      out(auditReport(number, findings));
      continue;
    }
    for (auto& line : findings) line.erase(0, line.find_first_not_of(' '));
    results.push_back({number, std::move(findings)});
  }
  if (json) outDocument(auditJson(results));
  if (inv.boolean("check") && withIssues > 0)
    logFatal(strprintf("Audit found issues in %zu of %zu AWS accounts", withIssues, audited));
}

}  // namespace morvath::cmd

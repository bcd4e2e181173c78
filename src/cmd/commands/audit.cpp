#include <array>
#include <optional>

#include "accounts/account_filter.hpp"
#include "audit/audit_report.hpp"
#include "audit/audit_result.hpp"
#include "audit/aws_audit.hpp"
#include "aws/root_access_features.hpp"
#include "cmd/account_listing.hpp"
#include "cmd/aws_access.hpp"
#include "cmd/commands/commands.hpp"
#include "cmd/end_run.hpp"
#include "cmd/filter_accounts.hpp"
#include "cmd/fleet/progress.hpp"
#include "cmd/json_results.hpp"
#include "cmd/output_format.hpp"
#include "cmd/root_access_check.hpp"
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
                   "--aws also asks AWS: every account of the Organization gets a report, and for each\n"
                   "active member account the root user's password, MFA devices, access keys and\n"
                   "signing certificates are read with sts:AssumeRoot (audit task policy, 15 minutes)\n"
                   "and compared with the vault. It needs the management account's or a delegated\n"
                   "administrator's credentials, from AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY and\n"
                   "AWS_SESSION_TOKEN or from the AWS CLI profile named by --aws-profile; AWS_REGION,\n"
                   "AWS_ENDPOINT_URL, AWS_ENDPOINT_URL_<SERVICE> and AWS_CA_BUNDLE are honoured.\n"
                   "The management account's own root user is not reachable this way.\n"
                   "\n"
                   "--search keeps only the accounts whose every record contains the search text\n"
                   "(with --aws also the AWS accounts whose number or name contains it).\n"
                   "--check makes the exit status 1 when any report names an issue, for scheduled\n"
                   "jobs; -o json prints the reports as one JSON document.",
       .action = runAudit});
  cmd.addBoolFlag("check", "Exit with status 1 when any report names an issue");
  cmd.addBoolFlag("aws", "Also compare with the root users AWS itself has");
  addAwsFlags(cmd, "AWS CLI profile whose credentials --aws uses (instead of the environment)",
              "Accounts audited at once with --aws");
  addOutputFlag(cmd);
}

void runAudit(const Invocation& inv) {
  const bool withAws = inv.boolean("aws") || !inv.text("aws-profile").empty();
  const int parallel = awsParallelOrEnd(inv);
  VaultSession session;
  const cyberark::AuthToken token = session.token();
  cyberark::AccountListing listing = accountsOrEnd(token);
  const bool json = jsonOutput(inv);
  const std::string search = inv.text("search");

  const cyberark::AccountMap& kept = keepGroupsMatching(*listing.map, search);
  std::optional<audit::AwsAudit> aws;
  bool rootUsersRead = true;
  if (withAws) {
    const AwsAccess access = awsAccessOrEnd(inv);
    // Without root sessions the Organization's part still tells stale pairs
    // and missing accounts apart: only the root users go unread.
    rootUsersRead = rootAccessFeaturesEnabled(access.settings, access.caller, std::array{aws::kRootSessions});
    if (!rootUsersRead)
      logLine("Root users not audited: the vault is compared with the Organization's accounts only");
    const auto wanted = [&](const aws::OrganizationAccount& account) {
      return kept.count(account.id) > 0 || accounts::awsAccountMatches(account, search);
    };
    aws = valueOrEnd(audit::auditAws(access.settings, access.caller, parallel, rootUsersRead, wanted,
                                     accountReadProgress("Auditing root users in AWS")));
    logDebug(
        strprintf("AWS audit: %zu accounts known to AWS, %d requests", aws->accounts.size(), aws->requests));
  }

  std::vector<audit::AuditResult> results;
  std::size_t audited = 0, withIssues = 0;
  audit::auditAccounts(kept, aws ? &*aws : nullptr, [&](audit::AuditResult&& result) {
    ++audited;
    if (!result.issues.empty()) ++withIssues;
    if (!json) {
      out(audit::auditReport(result.accountNumber, result.issues, result.notes));
      return;
    }
    for (auto& line : result.issues) line.erase(0, line.find_first_not_of(' '));
    results.push_back(std::move(result));
  });
  if (json) outDocument(auditJson(results));
  if (inv.boolean("check") && withIssues > 0)
    logFatal(strprintf("Audit found issues in %zu of %zu AWS accounts", withIssues, audited));
  // A scheduled check must not pass on half an audit.
  if (inv.boolean("check") && !rootUsersRead)
    logFatal("Audit could not read the root users: centralized root access is not enabled");
}

}  // namespace morvath::cmd

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <set>

#include "accounts/account_filter.hpp"
#include "aws/root_access_features.hpp"
#include "cmd/account_listing.hpp"
#include "cmd/aws_access.hpp"
#include "cmd/commands/commands.hpp"
#include "cmd/end_run.hpp"
#include "cmd/exit_request.hpp"
#include "cmd/filter_accounts.hpp"
#include "cmd/fleet/consent.hpp"
#include "cmd/fleet/progress.hpp"
#include "cmd/fleet/results_files.hpp"
#include "cmd/fleet/seal_run_report.hpp"
#include "cmd/output_format.hpp"
#include "cmd/root_access_check.hpp"
#include "cmd/vault_session.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/accounts.hpp"
#include "fleet/fleet_run.hpp"
#include "seal/seal_apply.hpp"
#include "seal/seal_mark.hpp"
#include "seal/seal_plan.hpp"
#include "seal/seal_results.hpp"
#include "sealing/seal_aws.hpp"
#include "sealing/vault_mark.hpp"

namespace morvath::cmd {
namespace {

// A worker of the apply: its own AWS connection, kept between the accounts
// it seals. Each account's begun line goes in before its first request.
class SealRowWorker : public fleet::RowWorker {
 public:
  SealRowWorker(const aws::AwsSettings& settings, const aws::AwsCredentials& caller,
                const std::vector<seal::PlannedSeal>& plan, fleet::ResultsLog& log,
                std::vector<seal::SealReport>& reports, std::atomic<int>& requests)
      : worker_(settings, caller), plan_(plan), log_(log), reports_(reports), requests_(requests) {}
  ~SealRowWorker() override { requests_ += worker_.requestsSent(); }
  SealRowWorker(const SealRowWorker&) = delete;
  SealRowWorker& operator=(const SealRowWorker&) = delete;

  bool apply(std::size_t index) override {
    const seal::PlannedSeal& planned = plan_[index];
    if (!log_.append(seal::sealResultJson(seal::beganResult(planned)))) return false;
    reports_[index] = worker_.apply(planned.accountNumber, planned.remove);
    return true;
  }

 private:
  sealing::SealWorker worker_;
  const std::vector<seal::PlannedSeal>& plan_;
  fleet::ResultsLog& log_;
  std::vector<seal::SealReport>& reports_;
  std::atomic<int>& requests_;
};

// The accounts that need no request at AWS first, marks and skips; then
// those sealed by the workers.
std::vector<fleet::RunRow> runRows(const std::vector<seal::PlannedSeal>& plan) {
  std::vector<fleet::RunRow> rows;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].action == seal::SealAction::DoneEarlier) rows.push_back({i, fleet::RowTask::DoneEarlier});
    if (plan[i].action == seal::SealAction::Mark || plan[i].action == seal::SealAction::Skip)
      rows.push_back({i, fleet::RowTask::Settle});
  }
  for (std::size_t i = 0; i < plan.size(); ++i)
    if (plan[i].action == seal::SealAction::Seal) rows.push_back({i, fleet::RowTask::Work});
  return rows;
}

// The pair of every account number of the vault, as the plan sees it.
std::vector<std::pair<std::string, seal::VaultPair>> vaultPairsOf(const cyberark::AccountMap& groups) {
  std::vector<std::pair<std::string, seal::VaultPair>> pairs;
  for (const auto& [number, records] : groups) {
    if (number.empty()) continue;
    std::vector<std::optional<std::string>> marks;
    for (const auto* record : records) {
      const std::string& mark = record->platformAccount.rootSealed;
      marks.push_back(mark.empty() ? std::nullopt : std::optional<std::string>(mark));
    }
    pairs.emplace_back(number, seal::vaultPair(marks));
  }
  return pairs;
}

// The vault's mark on the pair of an account AWS confirmed sealed.
void markSealed(const cyberark::AuthToken& token, cyberark::PasswordVaultAccounts& records,
                seal::SealResult& result) {
  if (result.outcome != seal::ResultOutcome::Done) return;
  result.vault = sealing::markPairSealed(token, records, result.accountNumber,
                                         seal::sealDate(std::chrono::system_clock::now()));
}

// The run's last lines after an interruption, and its end.
[[noreturn]] void endInterrupted(std::size_t toSeal, std::size_t begun, const std::string& resultsPath) {
  logLine(strprintf("%zu of %zu accounts to seal were not begun", toSeal - std::min(toSeal, begun), toSeal));
  if (!resultsPath.empty())
    logLine("Run it again with --resume " + terminalSafe(resultsPath) + " to finish the other accounts");
  else
    logLine("Run it again to finish the other accounts: the plan is read again from AWS");
  endRun(Error{.kind = Error::Kind::Interrupted});
}

}  // namespace

void registerSeal(Command& root) {
  Command& cmd = root.addCommand(
      {.name = "seal",
       .shortHelp = "Removes the root credentials of AWS member accounts, with a plan first",
       .longHelp =
           "For an Organization with centralized root access: removes the root user's password, access\n"
           "keys, signing certificates and MFA devices of member accounts through sts:AssumeRoot, and\n"
           "marks the accounts' record pairs in the vault sealed (the platform property RootSealed).\n"
           "\n"
           "-s SEARCH takes the accounts audit --aws takes for it; --all every account of the\n"
           "Organization. The plan is read first through the audit task policy and printed, one line\n"
           "per account: seal (what is removed), mark (nothing left at AWS, only the vault pair is\n"
           "marked), skip or invalid, with the reason. A root access key used in the last 90 days makes\n"
           "the account invalid unless --include-used-keys is given. Nothing changes when any account is\n"
           "invalid, with --dry-run, or until the plan is confirmed (type yes, or give -y; without a\n"
           "terminal only -y applies it).\n"
           "\n"
           "Each account is then applied through the delete task policy: access keys, signing\n"
           "certificates, the password, then the MFA devices (deactivated, virtual ones deleted), each\n"
           "request sent once; a re-read through the audit policy decides the outcome: done, failed\n"
           "(naming what is left) or unknown. --results FILE appends one JSON line per account (ids\n"
           "only, never a secret; created 0600); --resume FILE leaves the accounts it says are sealed\n"
           "alone and appends to it.",
       .action = runSeal});
  cmd.addBoolFlag("all", "Every account of the Organization that has any root credential");
  cmd.addBoolFlag("dry-run", "Print the plan and stop: exit status 0 when no account is invalid");
  cmd.addBoolFlag("include-used-keys", "Remove root access keys used in the last 90 days all the same");
  cmd.addTextFlag("results", "Append one JSON line per account to this file (created 0600)");
  cmd.addTextFlag("resume", "Leave the accounts this results file says are sealed alone, and append to it");
  addAwsFlags(cmd, "AWS CLI profile whose credentials are used (instead of the environment)",
              "Accounts read and sealed at once");
  addOutputFlag(cmd);
}

void runSeal(const Invocation& inv) {
  const std::string search = inv.text("search");
  const bool all = inv.boolean("all");
  if (search.empty() == !all) logFatal("seal needs either -s SEARCH or --all");
  const int parallel = awsParallelOrEnd(inv);
  const bool json = jsonOutput(inv);
  const bool dryRun = inv.boolean("dry-run");

  seal::SealPlanSettings planSettings;
  planSettings.includeUsedKeys = inv.boolean("include-used-keys");
  if (const std::string earlier = earlierResultsOrEnd(inv); !inv.text("resume").empty())
    planSettings.doneEarlier = valueOrEnd(seal::sealedEarlier(earlier));
  // Before anything is asked.
  const RunResultsFile results = resultsFileOrEnd(inv, dryRun);
  const std::string& resultsPath = results.path;
  const AwsAccess access = awsAccessOrEnd(inv);

  // The plan is made against what the vault holds now, not the cache.
  cyberark::VaultSettings settings = vaultSettingsOrEnd();
  settings.noCache = true;
  VaultSession session(std::move(settings));
  const cyberark::AuthToken token = session.token();
  cyberark::AccountListing listing = valueOrEnd(cyberark::getAccounts(token));
  const auto vaultPairs = vaultPairsOf(*listing.map);
  std::optional<std::set<std::string>> selected;
  if (!all) {
    selected.emplace();
    for (const auto& [number, records] : keepGroupsMatching(*listing.map, search))
      if (!number.empty()) selected->insert(number);
  }
  listing.map.reset();  // it points into the list, which the marks change

  requireRootAccessFeaturesOrEnd(access.settings, access.caller,
                                 std::array{aws::kRootSessions, aws::kRootCredentialsManagement});
  const auto wanted = [&](const aws::OrganizationAccount& account) {
    return !selected || selected->count(account.id) > 0 || accounts::awsAccountMatches(account, search);
  };
  sealing::SealRead read = valueOrEnd(sealing::readForSeal(access.settings, access.caller, parallel, wanted,
                                                           accountReadProgress("Reading root users in AWS")));
  if (selected)
    for (const auto& facts : read.organization) selected->insert(facts.account.id);
  std::vector<seal::PlannedSeal> plan =
      seal::planSeal(seal::sealTargets(read.organization, vaultPairs, selected), planSettings,
                     std::chrono::system_clock::now());
  logDebug(strprintf("seal plan: %zu accounts, %d AWS requests", plan.size(), read.requests));

  const seal::SealPlanCounts counts = seal::countActions(plan);
  SealRunReport report(plan, json, counts.seal + counts.mark,
                       ::isatty(STDERR_FILENO) == 1 && !json ? STDERR_FILENO : -1);
  report.showPlan();
  const PlanGate gate{.invalid = counts.invalid,
                      .total = plan.size(),
                      .changes = counts.seal + counts.mark,
                      .items = "accounts",
                      .nothing = "nothing changed",
                      .question = counts.seal > 0 ? "Remove these root credentials at AWS? Type yes to go on"
                                                  : "Mark these vault pairs sealed? Type yes to go on",
                      .declined = "Nothing changed."};
  if (!planGoesAhead(inv, json, dryRun, gate, [&] { report.finish(); })) return;

  fleet::ResultsLog log(results.fd.get());
  std::atomic<int> requests{0};
  std::vector<seal::SealReport> reports(plan.size());
  const fleet::FleetRun run{
      .rows = runRows(plan),
      .parallel = static_cast<std::size_t>(parallel),
      .makeWorker =
          [&] {
            return std::make_unique<SealRowWorker>(access.settings, access.caller, plan, log, reports,
                                                   requests);
          },
      .settle =
          [&](std::size_t index) {
            const seal::PlannedSeal& planned = plan[index];
            seal::SealResult result;
            if (planned.action == seal::SealAction::Seal) {
              result = seal::appliedResult(planned, reports[index]);
              if (reports[index].outcome != seal::SealOutcome::Done)
                result.errorMessage = seal::reportText(reports[index]);
            } else {
              result = seal::plannedResult(planned);
            }
            const bool changes = planned.action != seal::SealAction::Skip;
            if (changes) markSealed(token, listing.accounts, result);
            fleet::Settled settled{.resultLine = seal::sealResultJson(result)};
            report.accountFinished(std::move(result), changes);
            return settled;
          },
  };
  const fleet::FleetRunEnd end = fleet::runFleet(run, log);
  logDebug(strprintf("seal apply: %d AWS requests", requests.load()));
  if (auto written = cyberark::writeAccountsCache(token.vault->settings().cache, listing.accounts); !written)
    logDebug("The account cache was not updated: " + lastLine(written.error()));
  report.finish();
  if (report.markRefused() > 0)
    logLine(strprintf(
        "The vault did not take the mark on %zu sealed accounts (a platform that does not define the "
        "optional property RootSealed refuses it: give it to the platforms of both records); seal -s NUMBER "
        "then marks the pair",
        report.markRefused()));
  if (const std::string failure = log.failure(); !failure.empty())
    logFatal(strprintf("The results file %s could not be written (%s): the run stopped",
                       terminalSafe(resultsPath).c_str(), failure.c_str()));
  if (end.interrupted) endInterrupted(counts.seal, end.begun, resultsPath);
  if (report.failed() > 0 || report.markRefused() > 0) throw ExitRequest{1};
}

}  // namespace morvath::cmd

#include <unistd.h>

#include <chrono>

#include "cmd/commands/commands.hpp"
#include "cmd/end_run.hpp"
#include "cmd/exit_request.hpp"
#include "cmd/fleet/consent.hpp"
#include "cmd/fleet/import_report.hpp"
#include "cmd/fleet/results_files.hpp"
#include "cmd/output_format.hpp"
#include "cmd/prompt.hpp"
#include "cmd/vault_session.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/accounts.hpp"
#include "fleet/fleet_row.hpp"
#include "fleet/fleet_run.hpp"
#include "fleet/import_apply.hpp"
#include "fleet/import_input.hpp"
#include "fleet/import_plan.hpp"
#include "fleet/import_results.hpp"

namespace morvath::cmd {
namespace {

using Clock = std::chrono::steady_clock;

// The account list in the cache follows the run at this pace, and at its end:
// rewriting it after every row would cost more than the row's requests.
constexpr auto kCacheInterval = std::chrono::seconds(2);

fleet::OnExisting onExisting(const std::string& text) {
  if (text == "skip") return fleet::OnExisting::Skip;
  if (text == "update") return fleet::OnExisting::Update;
  return fleet::OnExisting::Fail;
}

fleet::FleetFormat formatOf(const Invocation& inv, const std::string& path) {
  if (inv.given("format"))
    return inv.text("format") == "jsonl" ? fleet::FleetFormat::JsonLines : fleet::FleetFormat::Csv;
  return path.ends_with(".jsonl") ? fleet::FleetFormat::JsonLines : fleet::FleetFormat::Csv;
}

// Applies a row of the plan on the driving thread: the vault session is one.
class ImportRowWorker : public fleet::RowWorker {
 public:
  ImportRowWorker(const cyberark::AuthToken& token, std::vector<fleet::PlannedRow>& plan,
                  cyberark::PasswordVaultAccounts& accounts, fleet::ResultsLog& log,
                  std::vector<fleet::AppliedRow>& applied)
      : token_(token), plan_(plan), accounts_(accounts), log_(log), applied_(applied) {}
  bool apply(std::size_t index) override {
    // Its "begun" line goes in as each record is made.
    applied_[index] = fleet::applyPlannedRow(
        token_, plan_[index], accounts_,
        [&](const fleet::RowResult& begun) { return log_.append(fleet::resultJson(begun)); });
    return true;
  }

 private:
  const cyberark::AuthToken& token_;
  std::vector<fleet::PlannedRow>& plan_;
  cyberark::PasswordVaultAccounts& accounts_;
  fleet::ResultsLog& log_;
  std::vector<fleet::AppliedRow>& applied_;
};

// Applies the rows one after another, each result line written as its row
// ends; returns what stopped the run: an interruption, or a results file
// that could not be written, since a resume that cannot tell which rows were
// begun would have to guess.
std::optional<Error> applyPlan(const cyberark::AuthToken& token, std::vector<fleet::PlannedRow>& plan,
                               cyberark::PasswordVaultAccounts& accounts, ImportReport& report,
                               fleet::ResultsLog& log, const std::string& resultsPath, bool stopOnError) {
  const auto& cache = token.vault->settings().cache;
  const auto started = Clock::now();
  auto cachedAt = started;
  std::vector<fleet::AppliedRow> applied(plan.size());
  std::optional<Error> stopped;
  fleet::FleetRun run{
      .rows = {},
      .parallel = 1,
      .makeWorker = [&] { return std::make_unique<ImportRowWorker>(token, plan, accounts, log, applied); },
      .settle =
          [&](std::size_t index) {
            fleet::PlannedRow& planned = plan[index];
            // A skip sends nothing: it is only reported.
            if (planned.action == fleet::Action::Skip)
              applied[index] = fleet::applyPlannedRow(token, planned, accounts, {});
            const fleet::AppliedRow& row = applied[index];
            report.rowFinished(row, Clock::now() - started);
            if (row.error && row.error->kind == Error::Kind::Interrupted) stopped = row.error;
            if (Clock::now() - cachedAt >= kCacheInterval) {
              (void)cyberark::writeAccountsCache(cache, accounts);
              cachedAt = Clock::now();
            }
            return fleet::Settled{.resultLine = fleet::resultJson(row.result),
                                  .stop = stopped.has_value() || (row.error.has_value() && stopOnError)};
          },
  };
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const fleet::Action action = plan[i].action;
    if (action == fleet::Action::Create || action == fleet::Action::Update)
      run.rows.push_back({i, fleet::RowTask::Work});
    else if (action == fleet::Action::Skip)
      run.rows.push_back({i, fleet::RowTask::Settle});
    else  // done by an earlier run: a plan with an invalid row is never applied
      run.rows.push_back({i, fleet::RowTask::DoneEarlier});
  }
  const fleet::FleetRunEnd end = fleet::runFleet(run, log);
  // A cache that cannot be written is no worse than before: list --nocache
  // shows the vault as it is.
  if (auto written = cyberark::writeAccountsCache(cache, accounts); !written)
    logDebug("The account cache was not updated: " + lastLine(written.error()));
  if (!stopped && log.failed()) {
    stopped =
        errorOf(Error::Kind::System,
                strprintf("The results file %s could not be written (%s): the run stopped after row %zu, "
                          "whose outcome it lacks",
                          terminalSafe(resultsPath).c_str(), log.failure().c_str(),
                          end.lastSettled ? plan[*end.lastSettled].row.number : std::size_t{0}));
  }
  if (!stopped && end.interrupted) stopped = Error{.kind = Error::Kind::Interrupted};
  return stopped;
}

}  // namespace

void registerImport(Command& root) {
  Command& cmd = root.addCommand(
      {.name = "import",
       .shortHelp =
           "Creates or updates the record pairs of many AWS accounts from one file, with a plan first",
       .longHelp =
           "Reads FILE (- for standard input): CSV with a header row, or JSON Lines (one object a line;\n"
           "--format jsonl, or a .jsonl file). Columns: accountnum and accountname (required), rootacct\n"
           "(the root e-mail, required for a new pair), password (generated when empty), mfasecret (64\n"
           "Base32 characters or an otpauth:// URI) and safe (default: the safe setting).\n"
           "\n"
           "Every row is checked first, against the file and against what the vault holds, and the plan\n"
           "is printed: create, update, skip or invalid, with the reason. Nothing is written when any row\n"
           "is invalid, with --dry-run, or until the plan is confirmed (type yes, or give -y; without a\n"
           "terminal only -y applies it). The rows are then applied one after another in one session.\n"
           "--results FILE appends one JSON line per row (no password, no secret; created 0600);\n"
           "--resume FILE leaves the rows it says are done alone and appends to it.",
       .action = runImport});
  cmd.addTextFlag("format", "Format of FILE: csv or jsonl (default: jsonl for a .jsonl file, else csv)",
                  "csv")
      .oneOf({"csv", "jsonl"});
  cmd.addTextFlag("on-existing",
                  "When an AWS account already has records: fail (stop before any change), skip or update",
                  "fail")
      .oneOf({"fail", "skip", "update"});
  cmd.addBoolFlag("dry-run", "Print the plan and stop: exit status 0 when every row is valid");
  cmd.addTextFlag("results", "Append one JSON line per row to this file (created 0600)");
  cmd.addTextFlag("resume", "Leave the rows this results file says are done alone, and append to it");
  cmd.addBoolFlag("stop-on-error", "Stop at the first row that fails");
  cmd.addBoolFlag("shred-input", "Overwrite and remove FILE after a run in which every row is done");
  addOutputFlag(cmd);
}

void runImport(const Invocation& inv) {
  if (inv.args().size() != 1) logFatal("import needs one FILE (- for standard input)");
  const std::string& path = inv.args().front();
  const bool json = jsonOutput(inv);
  const bool dryRun = inv.boolean("dry-run");
  if (inv.boolean("shred-input") && path == "-") logFatal("--shred-input needs a file, not standard input");

  std::string warning;
  std::vector<fleet::FleetRow> rows;
  std::optional<fleet::ShredTarget> shred;
  {
    const Secret text = valueOrEnd(fleet::readSecretFile(path, fleet::kFleetFileLimit, warning));
    // What cannot be shred is said before the vault is asked anything.
    if (inv.boolean("shred-input")) shred = valueOrEnd(fleet::shredTarget(path, text.view()));
    rows = valueOrEnd(fleet::readFleetFile(text.view(), formatOf(inv, path)));
  }
  if (!warning.empty()) logLine(warning);

  fleet::PlanSettings planSettings;
  planSettings.onExisting = onExisting(inv.text("on-existing"));
  if (const std::string earlier = earlierResultsOrEnd(inv); !inv.text("resume").empty()) {
    fleet::EarlierRun run = valueOrEnd(fleet::earlierRun(earlier));
    planSettings.doneEarlier = std::move(run.done);
    planSettings.begunEarlier = std::move(run.begun);
  }
  // Before the vault is asked anything.
  const RunResultsFile results = resultsFileOrEnd(inv, dryRun);
  const std::string& resultsPath = results.path;

  // The plan is made against what the vault holds now, not the cache.
  cyberark::VaultSettings settings = vaultSettingsOrEnd();
  settings.noCache = true;
  planSettings.safe = settings.safe;
  VaultSession session(std::move(settings));
  const cyberark::AuthToken token = session.token();
  cyberark::AccountListing listing = valueOrEnd(cyberark::getAccounts(token));
  std::vector<fleet::PlannedRow> plan = planImport(std::move(rows), *listing.map, planSettings);
  listing.map.reset();  // it points into the list, which the run changes

  // A log file gets no progress line.
  ImportReport report(plan, json, ::isatty(STDERR_FILENO) == 1 ? STDERR_FILENO : -1);
  report.showPlan();
  const auto count = [&](fleet::Action action) { return fleet::countAction(plan, action); };
  const std::size_t changes = count(fleet::Action::Create) + count(fleet::Action::Update);
  const PlanGate gate{.invalid = count(fleet::Action::Invalid),
                      .total = plan.size(),
                      .changes = changes,
                      .items = "rows",
                      .nothing = "nothing written",
                      .question = "Apply this plan to the vault? Type yes to go on",
                      .declined = "Nothing written."};
  if (!planGoesAhead(inv, json, dryRun, gate, [&] { report.finish(); })) return;
  std::optional<Error> interrupted;
  if (changes + count(fleet::Action::Skip) > 0) {
    fleet::ResultsLog log(results.fd.get());
    interrupted =
        applyPlan(token, plan, listing.accounts, report, log, resultsPath, inv.boolean("stop-on-error"));
  }
  report.finish();
  if (interrupted) {
    if (!resultsPath.empty() && interrupted->kind == Error::Kind::Interrupted)
      logLine("Run it again with --resume " + terminalSafe(resultsPath) + " to finish the other rows");
    endRun(*interrupted);
  }

  if (shred) {
    if (!report.everyRowDone()) {
      out(terminalSafe(path) + " was kept: not every row is done\n");
    } else if (auto shredded = fleet::shredFile(path, *shred); !shredded) {
      out(lastLine(shredded.error()) + "\n");
      throw ExitRequest{1};
    } else {
      out(terminalSafe(path) + " was overwritten and removed\n");
    }
  }
  if (report.unfinished() > 0) throw ExitRequest{1};
}

}  // namespace morvath::cmd

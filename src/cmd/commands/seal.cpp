#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "aws/root_access_features.hpp"
#include "cmd/account_listing.hpp"
#include "cmd/aws_access.hpp"
#include "cmd/commands/commands.hpp"
#include "cmd/end_run.hpp"
#include "cmd/exit_request.hpp"
#include "cmd/filter_accounts.hpp"
#include "cmd/fleet_consent.hpp"
#include "cmd/fleet_progress.hpp"
#include "cmd/output_format.hpp"
#include "cmd/root_access_check.hpp"
#include "cmd/seal_vault_mark.hpp"
#include "cmd/vault_session.hpp"
#include "core/console.hpp"
#include "core/interruption.hpp"
#include "core/log.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "core/unique_fd.hpp"
#include "core/write_all.hpp"
#include "cyberark/accounts.hpp"
#include "fleet/import_input.hpp"
#include "seal/seal_apply.hpp"
#include "seal/seal_mark.hpp"
#include "seal/seal_plan.hpp"
#include "seal/seal_results.hpp"
#include "sealing/seal_aws.hpp"

namespace morvath::cmd {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kMostParallel = 32;
// A results file to resume from is read whole; one line per account.
constexpr std::size_t kMostResultsBytes = 64 * 1024 * 1024;

int parallelOrEnd(const Invocation& inv) {
  const std::string text = inv.text("aws-parallel");
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 1 || value > kMostParallel)
    logFatal(strprintf("--aws-parallel must be a whole number from 1 to %ld: \"%s\"", kMostParallel,
                       text.c_str()));
  return static_cast<int>(value);
}

bool matchesSearch(const aws::OrganizationAccount& account, const std::string& search) {
  return account.id.find(search) != std::string::npos || account.name.find(search) != std::string::npos;
}

// The plan read's progress, on a terminal only.
void showReadProgress(std::size_t done, std::size_t total) {
  static const bool terminal = ::isatty(STDERR_FILENO) == 1;
  if (!terminal || total == 0) return;
  std::string line = strprintf("\rReading root users in AWS: %zu of %zu accounts", done, total);
  if (done == total) line = "\r" + std::string(line.size() - 1, ' ') + "\r";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

// The results file: lines from the workers (begun) and the main thread
// (results), one at a time; the first failure to write is kept.
class ResultsFile {
 public:
  ResultsFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  bool write(const seal::SealResult& result) {
    if (fd_ < 0) return true;
    std::lock_guard lock(mutex_);
    if (failure_.empty()) failure_ = writeAll(fd_, seal::sealResultJson(result) + "\n");
    return failure_.empty();
  }
  std::string failure() {
    std::lock_guard lock(mutex_);
    return failure_;
  }
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
  std::mutex mutex_;
  std::string failure_;
};

// One account's apply as a worker hands it back.
struct Applied {
  std::size_t index = 0;
  seal::SealReport report{};
  bool begun = true;  // false: its begun line could not be written, nothing was sent
};

// Applies the Seal accounts of the plan with `parallel` workers, each on its
// own AWS connection; the main thread settles each finished account (the
// vault mark, its result line, the progress line) as it comes in.
class SealRun {
 public:
  SealRun(const aws::AwsSettings& settings, const aws::AwsCredentials& caller,
          std::vector<seal::PlannedSeal>& plan, ResultsFile& results)
      : settings_(settings), caller_(caller), plan_(plan), results_(results) {}

  template <class Settle>
  void run(int parallel, Settle&& settle) {
    std::vector<std::size_t> toApply;
    for (std::size_t i = 0; i < plan_.size(); ++i)
      if (plan_[i].action == seal::SealAction::Seal) toApply.push_back(i);
    std::size_t next = 0;
    std::size_t running = 0;
    const auto work = [&] {
      sealing::SealWorker worker(settings_, caller_);
      for (;;) {
        std::size_t index = 0;
        {
          std::lock_guard lock(mutex_);
          // No account is begun once the run is interrupted or the results
          // file failed: a resume could not tell what it did.
          if (next >= toApply.size() || interruption() != 0 || stopped_) break;
          index = toApply[next++];
        }
        Applied applied{.index = index};
        if (!results_.write(seal::beganResult(plan_[index]))) {
          applied.begun = false;
        } else {
          applied.report = worker.apply(plan_[index].accountNumber, plan_[index].remove);
        }
        std::lock_guard lock(mutex_);
        if (!applied.begun) stopped_ = true;
        finished_.push_back(std::move(applied));
        changed_.notify_all();
      }
      std::lock_guard lock(mutex_);
      requests_ += worker.requestsSent();
      --running;
      changed_.notify_all();
    };
    const std::size_t workers =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(parallel, 1)), toApply.size());
    std::vector<std::jthread> threads;
    running = workers;
    for (std::size_t i = 0; i < workers; ++i) threads.emplace_back(work);
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return running == 0 || !finished_.empty(); });
      while (!finished_.empty()) {
        Applied applied = std::move(finished_.front());
        finished_.pop_front();
        lock.unlock();
        settle(applied);
        lock.lock();
      }
      if (running == 0) break;
    }
  }
  int requests() const { return requests_; }
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }

 private:
  const aws::AwsSettings& settings_;
  const aws::AwsCredentials& caller_;
  std::vector<seal::PlannedSeal>& plan_;
  ResultsFile& results_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Applied> finished_;
  bool stopped_ = false;
  int requests_ = 0;
};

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

// What a seal shows and keeps as its accounts finish: a line for each that
// did not, the results file, the progress line; at the end the outcome, or
// with -o json the whole document.
class SealOutcomes {
 public:
  SealOutcomes(const std::vector<seal::PlannedSeal>& plan, bool json, ResultsFile& file, std::size_t toApply)
      : plan_(plan),
        json_(json),
        file_(file),
        toApply_(toApply),
        progress_(::isatty(STDERR_FILENO) == 1 && !json ? STDERR_FILENO : -1, "account") {}

  // The vault's mark on the pair of an account AWS confirmed sealed.
  void mark(const cyberark::AuthToken& token, cyberark::PasswordVaultAccounts& records,
            seal::SealResult& result) {
    if (result.outcome != seal::ResultOutcome::Done) return;
    result.vault = markPairSealed(token, records, result.accountNumber,
                                  seal::sealDate(std::chrono::system_clock::now()));
    if (result.vault.outcome == seal::MarkOutcome::Refused) ++markRefused_;
  }
  // False when the results file could not take its line.
  bool report(seal::SealResult result, bool applied) {
    const bool wrote = file_.write(result);
    if (result.outcome == seal::ResultOutcome::Done) ++done_;
    if (result.outcome == seal::ResultOutcome::Failed || result.outcome == seal::ResultOutcome::Unknown) {
      ++failed_;
      say(strprintf("account %s: %s: %s\n", result.accountNumber.c_str(),
                    std::string(seal::resultOutcomeName(result.outcome)).c_str(),
                    terminalSafe(result.errorMessage).c_str()));
    }
    if (result.vault.outcome == seal::MarkOutcome::Refused)
      say(strprintf("account %s: sealed at AWS, but the vault did not take the mark: %s\n",
                    result.accountNumber.c_str(), terminalSafe(result.vault.errorMessage).c_str()));
    results_.push_back(std::move(result));
    if (applied) {
      ++finished_;
      progress_.show(finished_, toApply_, done_, failed_, Clock::now() - started_);
    }
    return wrote;
  }
  void finish() {
    progress_.clear();
    if (!json_) {
      if (!results_.empty()) out(seal::resultsSummary(results_) + "\n");
      return;
    }
    std::string doc = "{\"plan\":[";
    for (std::size_t i = 0; i < plan_.size(); ++i) doc += (i > 0 ? "," : "") + seal::planJson(plan_[i]);
    doc += "],\"results\":[";
    for (std::size_t i = 0; i < results_.size(); ++i)
      doc += (i > 0 ? "," : "") + seal::sealResultJson(results_[i]);
    doc += "]}";
    outDocument(doc);
  }
  std::size_t failed() const { return failed_; }
  std::size_t markRefused() const { return markRefused_; }

 private:
  void say(const std::string& line) {
    if (json_) return;
    progress_.clear();
    out(line);
  }
  const std::vector<seal::PlannedSeal>& plan_;
  bool json_;
  ResultsFile& file_;
  std::size_t toApply_;
  FleetProgress progress_;
  Clock::time_point started_ = Clock::now();
  std::vector<seal::SealResult> results_;
  std::size_t finished_ = 0, done_ = 0, failed_ = 0, markRefused_ = 0;
};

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
  cmd.addTextFlag("aws-profile", "AWS CLI profile whose credentials are used (instead of the environment)");
  cmd.addTextFlag("aws-parallel", "Accounts read and sealed at once", "4");
  addOutputFlag(cmd);
}

void runSeal(const Invocation& inv) {
  const std::string search = inv.text("search");
  const bool all = inv.boolean("all");
  if (search.empty() == !all) logFatal("seal needs either -s SEARCH or --all");
  const int parallel = parallelOrEnd(inv);
  const bool json = jsonOutput(inv);
  const bool dryRun = inv.boolean("dry-run");

  seal::SealPlanSettings planSettings;
  planSettings.includeUsedKeys = inv.boolean("include-used-keys");
  const std::string& resumeFrom = inv.text("resume");
  if (!resumeFrom.empty()) {
    const std::string earlier = valueOrEnd(fleet::readResultsFile(resumeFrom, kMostResultsBytes));
    planSettings.doneEarlier = valueOrEnd(seal::sealedEarlier(earlier));
  }
  // Opened before anything is asked: a results file that cannot be written
  // stops the run before any change.
  const std::string resultsPath = inv.given("results") ? inv.text("results") : resumeFrom;
  UniqueFd resultsFd;
  if (!dryRun && !resultsPath.empty()) resultsFd = UniqueFd(valueOrEnd(fleet::openResultsFile(resultsPath)));
  const aws::AwsCredentials caller = awsCredentialsOrEnd(inv.text("aws-profile"));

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

  const aws::AwsSettings awsConfig = awsSettings(session.vault().settings().http);
  requireRootAccessFeaturesOrEnd(awsConfig, caller,
                                 std::array{aws::kRootSessions, aws::kRootCredentialsManagement});
  const auto wanted = [&](const aws::OrganizationAccount& account) {
    return !selected || selected->count(account.id) > 0 || matchesSearch(account, search);
  };
  sealing::SealRead read =
      valueOrEnd(sealing::readForSeal(awsConfig, caller, parallel, wanted, showReadProgress));
  if (selected)
    for (const auto& facts : read.organization) selected->insert(facts.account.id);
  std::vector<seal::PlannedSeal> plan =
      seal::planSeal(seal::sealTargets(read.organization, vaultPairs, selected), planSettings,
                     std::chrono::system_clock::now());
  logDebug(strprintf("seal plan: %zu accounts, %d AWS requests", plan.size(), read.requests));

  if (!json) {
    for (const auto& planned : plan) out(seal::planLine(planned) + "\n");
    out(seal::planSummary(plan) + "\n");
  }
  const seal::SealPlanCounts counts = seal::countActions(plan);
  ResultsFile resultsFile(resultsFd.get(), resultsPath);
  SealOutcomes outcomes(plan, json, resultsFile, counts.seal + counts.mark);
  if (counts.invalid > 0) {
    outcomes.finish();
    logFatal(strprintf("%zu of %zu accounts are invalid: nothing changed", counts.invalid, plan.size()));
  }
  if (dryRun) return outcomes.finish();
  if (counts.seal + counts.mark > 0) {
    const std::string question = counts.seal > 0 ? "Remove these root credentials at AWS? Type yes to go on"
                                                 : "Mark these vault pairs sealed? Type yes to go on";
    if (const auto refused = withoutConsent(inv, json, question, "Nothing changed.")) {
      outcomes.finish();
      logFatal(*refused);
    }
  }

  // The accounts that need no request at AWS first: marks and skips.
  for (const auto& planned : plan) {
    if (planned.action == seal::SealAction::Seal || planned.action == seal::SealAction::DoneEarlier) continue;
    if (interruption() != 0) break;
    seal::SealResult result = seal::plannedResult(planned);
    const bool mark = planned.action == seal::SealAction::Mark;
    if (mark) outcomes.mark(token, listing.accounts, result);
    outcomes.report(std::move(result), mark);
  }
  SealRun run(awsConfig, caller, plan, resultsFile);
  std::size_t begun = 0;
  if (interruption() == 0) {
    run.run(parallel, [&](Applied& applied) {
      if (!applied.begun) return;
      ++begun;
      seal::SealResult result = seal::appliedResult(plan[applied.index], applied.report);
      if (applied.report.outcome != seal::SealOutcome::Done)
        result.errorMessage = seal::reportText(applied.report);
      outcomes.mark(token, listing.accounts, result);
      if (!outcomes.report(std::move(result), true)) run.stop();
    });
  }
  logDebug(strprintf("seal apply: %d AWS requests", run.requests()));
  if (auto written = cyberark::writeAccountsCache(token.vault->settings().cache, listing.accounts); !written)
    logDebug("The account cache was not updated: " + lastLine(written.error()));
  outcomes.finish();
  if (outcomes.markRefused() > 0)
    logLine(strprintf(
        "The vault did not take the mark on %zu sealed accounts (a platform that does not define the "
        "optional property RootSealed refuses it: give it to the platforms of both records); seal -s NUMBER "
        "then marks the pair",
        outcomes.markRefused()));
  if (const std::string failure = resultsFile.failure(); !failure.empty())
    logFatal(strprintf("The results file %s could not be written (%s): the run stopped",
                       terminalSafe(resultsPath).c_str(), failure.c_str()));
  if (interruption() != 0) endInterrupted(counts.seal, begun, resultsPath);
  if (outcomes.failed() > 0 || outcomes.markRefused() > 0) throw ExitRequest{1};
}

}  // namespace morvath::cmd

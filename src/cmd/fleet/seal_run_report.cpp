#include "cmd/fleet/seal_run_report.hpp"

#include "core/console.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"

namespace morvath::cmd {

SealRunReport::SealRunReport(const std::vector<seal::PlannedSeal>& plan, bool json, std::size_t toApply,
                             int progressFd)
    : plan_(plan), shown_(json, progressFd, "account"), toApply_(toApply) {}

void SealRunReport::showPlan() const {
  if (shown_.json()) return;
  for (const auto& planned : plan_) out(seal::planLine(planned) + "\n");
  out(seal::planSummary(plan_) + "\n");
}

void SealRunReport::accountFinished(seal::SealResult result, bool applied) {
  if (result.outcome == seal::ResultOutcome::Done) ++done_;
  if (result.outcome == seal::ResultOutcome::Failed || result.outcome == seal::ResultOutcome::Unknown) {
    ++failed_;
    shown_.say(strprintf("account %s: %s: %s\n", result.accountNumber.c_str(),
                         std::string(fleet::outcomeName(result.outcome)).c_str(),
                         terminalSafe(result.errorMessage).c_str()));
  }
  if (result.vault.outcome == seal::MarkOutcome::Refused) {
    ++markRefused_;
    shown_.say(strprintf("account %s: sealed at AWS, but the vault did not take the mark: %s\n",
                         result.accountNumber.c_str(), terminalSafe(result.vault.errorMessage).c_str()));
  }
  results_.push_back(std::move(result));
  if (applied) {
    ++finished_;
    shown_.progress(finished_, toApply_, done_, failed_, std::chrono::steady_clock::now() - started_);
  }
}

void SealRunReport::finish() {
  shown_.clearProgress();
  if (!shown_.json()) {
    if (!results_.empty()) out(seal::resultsSummary(results_) + "\n");
    return;
  }
  std::vector<std::string> plan, results;
  for (const auto& planned : plan_) plan.push_back(seal::planJson(planned));
  for (const auto& result : results_) results.push_back(seal::sealResultJson(result));
  outDocument(runDocument(plan, results));
}

}  // namespace morvath::cmd

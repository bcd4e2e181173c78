#pragma once

#include <cstddef>
#include <vector>

#include "cmd/fleet/run_shown.hpp"
#include "seal/seal_plan.hpp"
#include "seal/seal_results.hpp"

// What a seal shows: the plan, a line for each account that did not finish
// or whose pair the vault did not mark, the progress line on a terminal and
// the outcome; with --output json one document at the end instead.
namespace morvath::cmd {

class SealRunReport {
 public:
  // `toApply`: the accounts the progress line counts (sealed or marked).
  // The progress line goes to `progressFd`: give it only a terminal (-1: none).
  SealRunReport(const std::vector<seal::PlannedSeal>& plan, bool json, std::size_t toApply, int progressFd);

  // Text: one line per account and the summary. JSON: nothing yet.
  void showPlan() const;
  // An account's result, its vault mark included; `applied`: it changed
  // something (it counts on the progress line).
  void accountFinished(seal::SealResult result, bool applied);
  // Clears the progress line; text: the outcome when accounts finished;
  // JSON: the whole document.
  void finish();

  // Accounts that failed or whose outcome is unknown.
  std::size_t failed() const { return failed_; }
  // Accounts sealed at AWS whose pair the vault refused to mark.
  std::size_t markRefused() const { return markRefused_; }

 private:
  const std::vector<seal::PlannedSeal>& plan_;
  RunShown shown_;
  std::size_t toApply_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::vector<seal::SealResult> results_;
  std::size_t finished_ = 0, done_ = 0, failed_ = 0, markRefused_ = 0;
};

}  // namespace morvath::cmd

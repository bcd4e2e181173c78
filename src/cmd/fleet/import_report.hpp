#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "cmd/fleet/run_shown.hpp"
#include "fleet/import_apply.hpp"
#include "fleet/import_plan.hpp"
#include "fleet/import_results.hpp"

// What an import shows: the plan, a progress line on a terminal, the rows
// that did not finish and the outcome; with --output json one document at
// the end instead.
namespace morvath::cmd {

class ImportReport {
 public:
  // The progress line goes to `progressFd`, rewritten in place: give it only
  // a terminal (-1: none).
  ImportReport(const std::vector<fleet::PlannedRow>& plan, bool json, int progressFd);

  // Text: one line per row and the summary. JSON: nothing yet.
  void showPlan() const;
  void rowFinished(const fleet::AppliedRow& applied, std::chrono::steady_clock::duration elapsed);
  // Clears the progress line; text: the outcome when rows were applied;
  // JSON: the whole document.
  void finish();

  // Every row of the file is done, in this run or an earlier one.
  bool everyRowDone() const;
  // Rows that failed or whose outcome is unknown.
  std::size_t unfinished() const { return failed_ + unknown_; }

 private:
  void showProgress(std::chrono::steady_clock::duration elapsed);

  const std::vector<fleet::PlannedRow>& plan_;
  RunShown shown_;
  std::size_t toApply_ = 0;
  std::size_t done_ = 0;
  std::size_t skipped_ = 0;
  std::size_t failed_ = 0;
  std::size_t unknown_ = 0;
  std::vector<fleet::RowResult> results_;
};

}  // namespace morvath::cmd

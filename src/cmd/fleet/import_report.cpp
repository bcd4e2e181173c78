#include "cmd/fleet/import_report.hpp"

#include <unistd.h>

#include "core/console.hpp"
#include "core/log.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/json_write.hpp"

namespace morvath::cmd {
namespace {

using namespace cyberark::jsonw;

}  // namespace

ImportReport::ImportReport(const std::vector<fleet::PlannedRow>& plan, bool json, int progressFd)
    : plan_(plan), shown_(json, progressFd, "row") {
  for (const auto& planned : plan)
    if (planned.action == fleet::Action::Create || planned.action == fleet::Action::Update ||
        planned.action == fleet::Action::Skip)
      ++toApply_;
}

void ImportReport::showPlan() const {
  if (shown_.json()) return;
  for (const auto& planned : plan_) {
    std::string line =
        strprintf("row %zu: %s", planned.row.number, std::string(fleet::actionName(planned.action)).c_str());
    for (const std::string_view value :
         {fleet::shownAccountNumber(planned.row), fleet::shownAccountName(planned.row)})
      if (!value.empty()) line += " " + terminalSafe(value);
    if (!planned.reason.empty()) line += ": " + planned.reason;
    out(line + "\n");
  }
  const auto count = [&](fleet::Action action) { return fleet::countAction(plan_, action); };
  std::string summary = strprintf("Plan for %zu rows: %zu to create, %zu to update, %zu to skip, %zu invalid",
                                  plan_.size(), count(fleet::Action::Create), count(fleet::Action::Update),
                                  count(fleet::Action::Skip), count(fleet::Action::Invalid));
  if (const std::size_t earlier = count(fleet::Action::DoneEarlier); earlier > 0)
    summary += strprintf(", %zu done by an earlier run", earlier);
  out(summary + "\n");
}

void ImportReport::rowFinished(const fleet::AppliedRow& applied,
                               std::chrono::steady_clock::duration elapsed) {
  const fleet::RowResult& result = applied.result;
  switch (result.outcome) {
    case fleet::Outcome::Done:
      ++done_;
      break;
    case fleet::Outcome::Skipped:
      ++skipped_;
      break;
    case fleet::Outcome::Failed:
      ++failed_;
      break;
    case fleet::Outcome::Unknown:
      ++unknown_;
      break;
    case fleet::Outcome::Begun:
      break;
  }
  if (applied.error) {
    std::string line =
        strprintf("row %zu: %s (AWS account %s): %s", result.row,
                  std::string(fleet::outcomeName(result.outcome)).c_str(),
                  terminalSafe(result.accountNumber).c_str(), lastLine(*applied.error).c_str());
    if (!result.ids.empty()) {
      std::string ids;
      for (const auto& id : result.ids) ids += (ids.empty() ? "" : ", ") + terminalSafe(id);
      line += "; records made or changed before it: " + ids + " (--resume finishes the row)";
    }
    shown_.say(line + "\n");
  }
  results_.push_back(result);
  showProgress(elapsed);
}

void ImportReport::showProgress(std::chrono::steady_clock::duration elapsed) {
  if (toApply_ == 0) return;
  shown_.progress(done_ + skipped_ + failed_ + unknown_, toApply_, done_, failed_ + unknown_, elapsed);
}

void ImportReport::finish() {
  shown_.clearProgress();
  if (!shown_.json()) {
    if (!results_.empty()) {
      out(strprintf("Import: %zu done, %zu skipped, %zu failed, %zu unknown\n", done_, skipped_, failed_,
                    unknown_));
    }
    return;
  }
  std::vector<std::string> plan;
  for (const auto& planned : plan_) {
    std::string item;
    appendKey(item.append("{"), "row", true);
    appendInt(item, static_cast<std::int64_t>(planned.row.number));
    appendKey(item, "accountNumber");
    appendString(item, fleet::shownAccountNumber(planned.row));
    appendKey(item, "accountName");
    appendString(item, fleet::shownAccountName(planned.row));
    appendKey(item, "action");
    appendString(item, fleet::actionName(planned.action));
    appendKey(item, "reason");
    appendString(item, planned.reason);
    plan.push_back(item + '}');
  }
  std::vector<std::string> results;
  for (const auto& result : results_) results.push_back(fleet::resultJson(result));
  std::string outcome;
  appendKey(outcome, "outcome");
  appendKey(outcome.append("{"), "done", true);
  appendInt(outcome, static_cast<std::int64_t>(done_));
  appendKey(outcome, "skipped");
  appendInt(outcome, static_cast<std::int64_t>(skipped_));
  appendKey(outcome, "failed");
  appendInt(outcome, static_cast<std::int64_t>(failed_));
  appendKey(outcome, "unknown");
  appendInt(outcome, static_cast<std::int64_t>(unknown_));
  outDocument(runDocument(plan, results, outcome + "}") + "\n");
}

bool ImportReport::everyRowDone() const {
  return done_ + fleet::countAction(plan_, fleet::Action::DoneEarlier) == plan_.size();
}

}  // namespace morvath::cmd

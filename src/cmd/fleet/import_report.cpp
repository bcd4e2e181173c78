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
    : plan_(plan), json_(json), progress_(progressFd, "row") {
  for (const auto& planned : plan)
    if (planned.action == fleet::Action::Create || planned.action == fleet::Action::Update ||
        planned.action == fleet::Action::Skip)
      ++toApply_;
}

void ImportReport::showPlan() const {
  if (json_) return;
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
  if (applied.error && !json_) {
    clearProgress();
    std::string line =
        strprintf("row %zu: %s (AWS account %s): %s", result.row,
                  std::string(fleet::outcomeName(result.outcome)).c_str(),
                  terminalSafe(result.accountNumber).c_str(), lastLine(*applied.error).c_str());
    if (!result.ids.empty()) {
      std::string ids;
      for (const auto& id : result.ids) ids += (ids.empty() ? "" : ", ") + terminalSafe(id);
      line += "; records made or changed before it: " + ids + " (--resume finishes the row)";
    }
    out(line + "\n");
  }
  results_.push_back(result);
  showProgress(elapsed);
}

void ImportReport::showProgress(std::chrono::steady_clock::duration elapsed) {
  if (toApply_ == 0) return;
  progress_.show(done_ + skipped_ + failed_ + unknown_, toApply_, done_, failed_ + unknown_, elapsed);
}

void ImportReport::clearProgress() { progress_.clear(); }

void ImportReport::finish() {
  clearProgress();
  if (!json_) {
    if (!results_.empty()) {
      out(strprintf("Import: %zu done, %zu skipped, %zu failed, %zu unknown\n", done_, skipped_, failed_,
                    unknown_));
    }
    return;
  }
  std::string doc = "{";
  appendKey(doc, "plan", true);
  doc += '[';
  for (const auto& planned : plan_) {
    if (doc.back() != '[') doc += ',';
    appendKey(doc.append("{"), "row", true);
    appendInt(doc, static_cast<std::int64_t>(planned.row.number));
    appendKey(doc, "accountNumber");
    appendString(doc, fleet::shownAccountNumber(planned.row));
    appendKey(doc, "accountName");
    appendString(doc, fleet::shownAccountName(planned.row));
    appendKey(doc, "action");
    appendString(doc, fleet::actionName(planned.action));
    appendKey(doc, "reason");
    appendString(doc, planned.reason);
    doc += '}';
  }
  doc += ']';
  appendKey(doc, "results");
  doc += '[';
  for (const auto& result : results_) {
    if (doc.back() != '[') doc += ',';
    doc += fleet::resultJson(result);
  }
  doc += ']';
  appendKey(doc, "outcome");
  appendKey(doc.append("{"), "done", true);
  appendInt(doc, static_cast<std::int64_t>(done_));
  appendKey(doc, "skipped");
  appendInt(doc, static_cast<std::int64_t>(skipped_));
  appendKey(doc, "failed");
  appendInt(doc, static_cast<std::int64_t>(failed_));
  appendKey(doc, "unknown");
  appendInt(doc, static_cast<std::int64_t>(unknown_));
  outDocument(doc + "}}\n");
}

bool ImportReport::everyRowDone() const {
  return done_ + fleet::countAction(plan_, fleet::Action::DoneEarlier) == plan_.size();
}

}  // namespace morvath::cmd

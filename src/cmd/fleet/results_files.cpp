#include "cmd/fleet/results_files.hpp"

#include "cmd/end_run.hpp"
#include "fleet/fleet_row.hpp"
#include "fleet/import_input.hpp"

namespace morvath::cmd {

std::string earlierResultsOrEnd(const Invocation& inv) {
  const std::string& resumeFrom = inv.text("resume");
  if (resumeFrom.empty()) return {};
  // One line per account: a file as large as a fleet file is the most a run writes.
  return valueOrEnd(fleet::readResultsFile(resumeFrom, fleet::kFleetFileLimit));
}

RunResultsFile resultsFileOrEnd(const Invocation& inv, bool dryRun) {
  RunResultsFile file;
  file.path = inv.given("results") ? inv.text("results") : inv.text("resume");
  if (!dryRun && !file.path.empty()) file.fd = UniqueFd(valueOrEnd(fleet::openResultsFile(file.path)));
  return file;
}

}  // namespace morvath::cmd

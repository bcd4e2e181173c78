#pragma once

#include <string>

#include "cmd/cli/command.hpp"
#include "core/unique_fd.hpp"

// The results files of a run over many accounts, as --results and --resume
// name them.
namespace morvath::cmd {

// The text of the --resume file; empty without one. Ends the run when it
// cannot be read.
std::string earlierResultsOrEnd(const Invocation& inv);

struct RunResultsFile {
  std::string path;  // --results, else the --resume file; empty: none
  UniqueFd fd;       // open to append (created 0600); none for a dry run
};

// Opened before anything is asked: a results file that cannot be written
// stops the run before any change.
RunResultsFile resultsFileOrEnd(const Invocation& inv, bool dryRun);

}  // namespace morvath::cmd

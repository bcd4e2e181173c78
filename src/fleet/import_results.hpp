#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

// The results of an import, one JSON line per row, kept so that a later run
// can resume: never a password or a secret.
namespace morvath::fleet {

enum class Outcome { Done, Skipped, Failed, Unknown };

// "done", "skipped", "failed", "unknown" (a change whose outcome is unknown).
std::string_view outcomeName(Outcome outcome);

struct RowResult {
  std::size_t row = 0;
  std::string accountNumber{};
  std::string action{};  // actionName of the plan
  Outcome outcome = Outcome::Failed;
  std::vector<std::string> ids{};  // the records created or changed
  std::string errorCode{};         // the vault's ErrorCode, or our own code
  std::string errorMessage{};      // the vault's ErrorMessage, or what went wrong
};

// {"row":7,"accountNumber":"...","action":"create","outcome":"failed","ids":[...],
// "errorCode":"...","errorMessage":"..."}
std::string resultJson(const RowResult& result);

// The rows a results file says are done: row number -> account number. The
// last line of a file may be cut short (the run was killed while writing
// it) and is then left out; any other line that is not a result is an Input
// error naming its line.
Result<std::map<std::size_t, std::string>> doneRows(std::string_view resultsText);

}  // namespace morvath::fleet

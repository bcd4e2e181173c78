#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "fleet/earlier_results.hpp"

// The results of an import, one JSON line per row, kept so that a later run
// can resume: never a password or a secret.
namespace morvath::fleet {

struct RowResult {
  std::size_t row = 0;
  std::string accountNumber{};
  std::string action{};  // actionName of the plan
  Outcome outcome = Outcome::Failed;
  std::vector<std::string> ids{};       // the records created or changed
  std::vector<std::string> created{};   // of those, the records this row made
  std::vector<std::string> existing{};  // the records the plan found for the row
  std::string errorCode{};              // the vault's ErrorCode, or our own code
  std::string errorMessage{};           // the vault's ErrorMessage, or what went wrong
};

// {"row":7,"accountNumber":"...","action":"create","outcome":"failed","ids":[...],
// "created":[...],"existing":[...],"errorCode":"...","errorMessage":"..."}
std::string resultJson(const RowResult& result);

// A row an earlier run began to make records for without finishing it: any
// record of its AWS account that is not one the earlier plan found was made
// by that run, even when the run was killed before it learnt the record's id.
struct BegunRow {
  std::string accountNumber;
  std::vector<std::string> existing;  // the records the earlier plan found
  std::vector<std::string> created;   // the records it is known to have made
  bool operator==(const BegunRow&) const = default;
};

struct EarlierRun {
  std::map<std::size_t, std::string> done;  // row number -> account number
  std::map<std::size_t, BegunRow> begun;    // rows begun (outcome "begun"), not done
};

// What a results file says of its rows (read as eachEarlierLine reads it): a
// line names its row by number, and its account; any other line is no result.
Result<EarlierRun> earlierRun(std::string_view resultsText);

}  // namespace morvath::fleet

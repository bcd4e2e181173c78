#include "fleet/import_results.hpp"

#include <simdjson.h>

#include <algorithm>
#include <optional>

#include "core/strprintf.hpp"
#include "cyberark/json_write.hpp"

namespace morvath::fleet {

using namespace cyberark::jsonw;

std::string resultJson(const RowResult& result) {
  std::string out = "{";
  appendKey(out, "row", true);
  appendInt(out, static_cast<std::int64_t>(result.row));
  appendKey(out, "accountNumber");
  appendString(out, result.accountNumber);
  appendKey(out, "action");
  appendString(out, result.action);
  appendKey(out, "outcome");
  appendString(out, outcomeName(result.outcome));
  appendKey(out, "ids");
  out += '[';
  for (std::size_t i = 0; i < result.ids.size(); ++i) {
    if (i > 0) out += ',';
    appendString(out, result.ids[i]);
  }
  out += ']';
  for (const auto& [key, ids] :
       {std::pair{"created", &result.created}, std::pair{"existing", &result.existing}}) {
    appendKey(out, key);
    out += '[';
    for (std::size_t i = 0; i < ids->size(); ++i) {
      if (i > 0) out += ',';
      appendString(out, (*ids)[i]);
    }
    out += ']';
  }
  appendKey(out, "errorCode");
  appendString(out, result.errorCode);
  appendKey(out, "errorMessage");
  appendString(out, result.errorMessage);
  return out + "}";
}

namespace {

// What an earlier run left of one row.
struct RowLeft {
  std::string doneAs{};  // the account number of its done line
  std::optional<BegunRow> begun{};
};

std::string_view accountNumberOf(const EarlierLine& line) {
  std::string_view number;
  if (line.object["accountNumber"].get(number) != simdjson::SUCCESS) return {};
  return number;
}

// Adds the ids of the line's `key` array to `into`, each once; false when
// the line has no such array.
bool addIds(const EarlierLine& line, const char* key, std::vector<std::string>& into) {
  simdjson::dom::array array;
  if (line.object[key].get(array) != simdjson::SUCCESS) return false;
  for (const auto id : array) {
    std::string_view text;
    if (id.get(text) == simdjson::SUCCESS && std::find(into.begin(), into.end(), text) == into.end())
      into.emplace_back(text);
  }
  return true;
}

const ResultsReading<std::size_t, RowLeft> kRowReading{
    .key = [](const EarlierLine& line) -> Result<std::optional<std::size_t>> {
      std::int64_t row = 0;
      std::string_view number;
      if (line.object["row"].get(row) != simdjson::SUCCESS ||
          line.object["accountNumber"].get(number) != simdjson::SUCCESS || row <= 0)
        return std::optional<std::size_t>();
      return std::optional(static_cast<std::size_t>(row));
    },
    .fold =
        [](RowLeft& left, const EarlierLine& line) {
          const std::string_view number = accountNumberOf(line);
          if (line.outcome == Outcome::Done) {
            left.doneAs = std::string(number);
            left.begun.reset();
            return;
          }
          // A row begun again by a resumed run keeps what the first plan
          // found: the records made since are the first run's.
          if (left.begun && left.begun->accountNumber == number) {
            addIds(line, "created", left.begun->created);
            return;
          }
          // Only a "begun" line tells which records the row found; files
          // written before it was kept begin no row, which is then planned as
          // on a first run.
          if (line.outcome != Outcome::Begun) return;
          BegunRow fresh{.accountNumber = std::string(number), .existing = {}, .created = {}};
          if (!addIds(line, "existing", fresh.existing)) return;
          addIds(line, "created", fresh.created);
          left.begun = std::move(fresh);
        },
};

}  // namespace

Result<EarlierRun> earlierRun(std::string_view resultsText) {
  auto rows = readEarlier(resultsText, kRowReading);
  if (!rows.ok()) return rows.error();
  EarlierRun earlier;
  for (auto& [row, read] : rows.value()) {
    if (read.doneOnce) {
      earlier.done[row] = std::move(read.left.doneAs);
    } else if (read.left.begun) {
      earlier.begun[row] = std::move(*read.left.begun);
    }
  }
  return earlier;
}

}  // namespace morvath::fleet

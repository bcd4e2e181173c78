/*
 * Writes the outcome of each row as a JSON object and reads such lines back to find the rows that
 * need no second run. resultJson produces the text without a line end, while doneRows expects one
 * object per line. Only the row, accountNumber and outcome keys are read back; the others are
 * there for the reader of the file.
 */
#include "fleet/import_results.hpp"

#include <simdjson.h>

#include "core/strprintf.hpp"
#include "cyberark/json_write.hpp"

namespace morvath::fleet {

using namespace cyberark::jsonw;

std::string_view outcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Done:
      return "done";
    case Outcome::Skipped:
      return "skipped";
    case Outcome::Failed:
      return "failed";
    case Outcome::Unknown:
      return "unknown";
  }
  return "failed";
}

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
  appendKey(out, "errorCode");
  appendString(out, result.errorCode);
  appendKey(out, "errorMessage");
  appendString(out, result.errorMessage);
  return out + "}";
}

Result<std::map<std::size_t, std::string>> doneRows(std::string_view resultsText) {
  std::map<std::size_t, std::string> done;
  simdjson::dom::parser parser;
  std::size_t lineNumber = 0;
  for (std::size_t start = 0; start < resultsText.size();) {
    const std::size_t end = resultsText.find('\n', start);
    ++lineNumber;
    // A line without its newline is the only one that may fail to parse. If it does parse, it
    // counts like the others.
    const bool lastAndCut = end == std::string_view::npos;
    const std::string_view line =
        resultsText.substr(start, lastAndCut ? std::string_view::npos : end - start);
    start = lastAndCut ? resultsText.size() : end + 1;
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    simdjson::dom::element element;
    std::int64_t row = 0;
    std::string_view number;
    std::string_view outcome;
    // simdjson reads past the end of its input, so each line is copied into a padded buffer first.
    const simdjson::padded_string padded(line);
    if (parser.parse(padded).get(element) != simdjson::SUCCESS ||
        element["row"].get(row) != simdjson::SUCCESS ||
        element["accountNumber"].get(number) != simdjson::SUCCESS ||
        element["outcome"].get(outcome) != simdjson::SUCCESS || row <= 0) {
      if (lastAndCut) break;
      return errorOf(Error::Kind::Input,
                     strprintf("Line %zu of the results file is not a result", lineNumber));
    }
    const auto at = static_cast<std::size_t>(row);
    // Other outcomes do not erase an earlier "done" for the same row; a later "done" replaces its
    // account number.
    if (outcome == "done") done[at] = std::string(number);
  }
  return done;
}

}  // namespace morvath::fleet

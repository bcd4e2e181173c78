#include "fleet/earlier_results.hpp"

#include <simdjson.h>

#include "core/result_lines.hpp"
#include "core/strprintf.hpp"

namespace morvath::fleet {

namespace {

constexpr Outcome kOutcomes[] = {Outcome::Done, Outcome::Skipped, Outcome::Failed, Outcome::Unknown,
                                 Outcome::Begun};

}  // namespace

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
    case Outcome::Begun:
      return "begun";
  }
  return "failed";
}

std::optional<Outcome> outcomeNamed(std::string_view name) {
  for (const Outcome outcome : kOutcomes)
    if (outcomeName(outcome) == name) return outcome;
  return std::nullopt;
}

Result<void> eachEarlierLine(std::string_view resultsText,
                             const std::function<Result<LineTaken>(const EarlierLine& line)>& take) {
  simdjson::dom::parser parser;
  for (const ResultLine& line : resultLines(resultsText)) {
    const auto notAResult = [&]() -> Result<void> {
      return errorOf(Error::Kind::Input,
                     strprintf("Line %zu of the results file is not a result", line.number));
    };
    simdjson::dom::element element;
    std::string_view name;
    const simdjson::padded_string padded(line.text);
    std::optional<Outcome> outcome;
    if (parser.parse(padded).get(element) == simdjson::SUCCESS && element.is_object() &&
        element["outcome"].get(name) == simdjson::SUCCESS)
      outcome = outcomeNamed(name);
    if (!outcome) {
      if (line.mayBeCut) continue;
      return notAResult();
    }
    Result<LineTaken> taken =
        take(EarlierLine{.number = line.number, .outcome = *outcome, .object = element});
    if (!taken.ok()) return taken.error();
    if (taken.value() == LineTaken::NotAResult && !line.mayBeCut) return notAResult();
  }
  return {};
}

}  // namespace morvath::fleet

#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace simdjson::dom {
class element;
}

// What a results file of an earlier run (an import's rows, a seal's
// accounts) says, read for a resume: each line parsed and checked once, here,
// and told to the command by the row or account it names.
namespace morvath::fleet {

enum class Outcome { Done, Skipped, Failed, Unknown, Begun };

// "done", "skipped", "failed", "unknown" (a change whose outcome is unknown),
// "begun" (written as a row's or an account's changes begin, before its end).
std::string_view outcomeName(Outcome outcome);
std::optional<Outcome> outcomeNamed(std::string_view name);

// A line that is a result: a JSON object with one of the outcomes.
struct EarlierLine {
  std::size_t number;  // counted from 1
  Outcome outcome;
  const simdjson::dom::element& object;
};

// What a command makes of its lines.
template <class Key, class Left>
struct ResultsReading {
  // The row or account a line tells of; none when the line is no result of
  // this command (left out when it may be cut short, else an error naming
  // it); an error for a line that must not be in the file at all.
  std::function<Result<std::optional<Key>>(const EarlierLine& line)> key;
  // Adds the line to what the row or account was left with so far.
  std::function<void(Left& left, const EarlierLine& line)> fold;
};

// What the lines of one row or account say, in the file's order.
template <class Left>
struct Earlier {
  Outcome last = Outcome::Begun;  // of its last line
  bool doneOnce = false;          // some line said done
  Left left{};
};

enum class LineTaken { Yes, NotAResult };

// Calls `take` with each line that is a result, in order. A line cut short
// (a killed run, a full disk; see resultLines) that is no result is left
// out; any other line that is none, or that `take` finds no result, is an
// Input error naming the line, as is an error `take` returns.
Result<void> eachEarlierLine(std::string_view resultsText,
                             const std::function<Result<LineTaken>(const EarlierLine& line)>& take);

template <class Key, class Left>
Result<std::map<Key, Earlier<Left>>> readEarlier(std::string_view resultsText,
                                                 const ResultsReading<Key, Left>& reading) {
  std::map<Key, Earlier<Left>> read;
  Result<void> lines = eachEarlierLine(resultsText, [&](const EarlierLine& line) -> Result<LineTaken> {
    Result<std::optional<Key>> key = reading.key(line);
    if (!key.ok()) return key.error();
    if (!key.value()) return LineTaken::NotAResult;
    Earlier<Left>& earlier = read[*key.value()];
    earlier.last = line.outcome;
    earlier.doneOnce = earlier.doneOnce || line.outcome == Outcome::Done;
    reading.fold(earlier.left, line);
    return LineTaken::Yes;
  });
  if (!lines.ok()) return lines.error();
  return read;
}

}  // namespace morvath::fleet

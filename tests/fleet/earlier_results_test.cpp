// The one reader of an earlier run's results file: which lines it takes,
// which it leaves out, which it refuses, and what each key keeps.
#include "fleet/earlier_results.hpp"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <map>
#include <string>

namespace morvath::fleet {
namespace {

// A key by "id", the outcomes of its lines in order as the left-over: enough
// to see each line taken once, in order, and nothing else.
const ResultsReading<std::string, std::string> kReading{
    .key = [](const EarlierLine& line) -> Result<std::optional<std::string>> {
      std::string_view id;
      if (line.object["id"].get(id) != simdjson::SUCCESS) return std::optional<std::string>();
      if (id == "forbidden") return errorOf(Error::Kind::Input, "forbidden line");
      return std::optional(std::string(id));
    },
    .fold =
        [](std::string& left, const EarlierLine& line) {
          left += std::string(left.empty() ? "" : ",") + std::string(outcomeName(line.outcome));
        },
};

TEST(EarlierResults, EachLineIsTakenOnceCutLinesAreLeftOutOthersRefused) {
  const struct {
    const char* name;
    std::string text;
    std::string read;  // "key=outcomes/last/done" per key, or the error's last line
  } cases[] = {
      {"empty", "", ""},
      {"begun, never finished",
       R"({"id":"a","outcome":"begun"})"
       "\n"
       R"({"id":"b","outcome":"begun"})"
       "\n"
       R"({"id":"b","outcome":"done"})"
       "\n",
       "a=begun/begun/0 b=begun,done/done/1"},
      {"a duplicate is told twice, in order",
       R"({"id":"a","outcome":"done"})"
       "\n"
       R"({"id":"a","outcome":"done"})"
       "\n"
       R"({"id":"a","outcome":"unknown"})"
       "\n",
       "a=done,done,unknown/unknown/1"},
      {"torn last line",
       R"({"id":"a","outcome":"done"})"
       "\n"
       R"({"id":"b","outco)",
       "a=done/done/1"},
      {"torn line a later run ended",
       R"({"id":"a","outco)"
       "\n\n"
       R"({"id":"b","outcome":"failed"})"
       "\r\n",
       "b=failed/failed/0"},
      // A whole last line without its break that is none of ours: it may be
      // cut, so it says nothing.
      {"last line of no key",
       R"({"id":"a","outcome":"done"})"
       "\n"
       R"({"outcome":"done"})",
       "a=done/done/1"},
      {"foreign line",
       R"({"id":"a","outcome":"done"})"
       "\n"
       "not a result\n",
       "Line 2 of the results file is not a result"},
      {"an object of no key",
       R"({"outcome":"done"})"
       "\n",
       "Line 1 of the results file is not a result"},
      {"an outcome no run writes",
       R"({"id":"a","outcome":"finished"})"
       "\n",
       "Line 1 of the results file is not a result"},
      {"not an object", "[1,2]\n", "Line 1 of the results file is not a result"},
      {"a line the reader forbids", R"({"id":"forbidden","outcome":"done"})", "forbidden line"},
  };
  for (const auto& c : cases) {
    const auto read = readEarlier(c.text, kReading);
    std::string got;
    if (!read.ok()) {
      got = lastLine(read.error());
      EXPECT_EQ(read.error().kind, Error::Kind::Input) << c.name;
    } else {
      for (const auto& [key, earlier] : read.value())
        got += std::string(got.empty() ? "" : " ") + key + "=" + earlier.left + "/" +
               std::string(outcomeName(earlier.last)) + "/" + (earlier.doneOnce ? "1" : "0");
    }
    EXPECT_EQ(got, c.read) << c.name;
  }
}

}  // namespace
}  // namespace morvath::fleet

#include "cmd/end_run.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "cmd/account_listing.hpp"
#include "core/log.hpp"
#include "support/in_process.hpp"

namespace morvath::cmd {
namespace {

using testing::EndsWith;
using testing::HasSubstr;

// How the one error currency reaches the operator: what is printed where, and
// the exit status.
TEST(EndRun, ShownLinesGoToStandardOutputAndTheStatusFollowsTheKind) {
  Error vault{.kind = Error::Kind::Answer,
              .context = {"the context"},
              .shown = {"PASWS1", "url"},
              .summary = "Host error occured."};
  const auto vaultRun = test::captureOutput([&]() -> int { endRun(vault, {"the caller's line"}); });
  EXPECT_EQ(vaultRun.status, 1);
  EXPECT_EQ(vaultRun.out, "PASWS1\nurl\n");
  // Log lines in order: context, caller, last line; each with its time stamp.
  EXPECT_THAT(vaultRun.err,
              testing::MatchesRegex(".* the context\n.* the caller's line\n.* Host error occured.\n"));

  Error cache = errorOf(Error::Kind::Cache, "decode /c/.accounts.cache: TAPE_ERROR");
  cache.shown = {"Marshalling error"};
  cache.context = {"deleteaccount error failure"};
  const auto cacheRun = test::captureOutput([&]() -> int { endRun(cache, {"Account Delete Error."}); });
  EXPECT_EQ(cacheRun.status, 2);
  EXPECT_EQ(cacheRun.out, "Marshalling error\n");
  // Scripts match the cache line alone and bare, without the log prefix.
  EXPECT_EQ(cacheRun.err, "decode /c/.accounts.cache: TAPE_ERROR\n");
}

TEST(ReportLeftOut, LogsEachRecordAndPrintsTheCountUnlessQuiet) {
  const std::string records[] = {"{1_210 }", "{1_211 }"};
  for (const bool quiet : {true, false}) {
    configureLog({.quiet = quiet});
    const auto run = test::captureOutput([&] {
      reportLeftOut(records);
      return 0;
    });
    configureLog({});
    if (quiet) {
      EXPECT_EQ(run.out + run.err, "");
      continue;
    }
    EXPECT_EQ(run.out, "Future interventions required < 2 >");
    EXPECT_THAT(run.err,
                HasSubstr("Error building paired accounts. Account referenced more than 2 times.\n"));
    EXPECT_THAT(run.err, HasSubstr("{1_211 }\n"));
    EXPECT_THAT(run.err, EndsWith("Continuing.  Future intervention required\n"));
  }
}

}  // namespace
}  // namespace morvath::cmd

#include "aws/account_workers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace morvath::aws {
namespace {

// Every account is worked on once, whatever the number of workers, and the
// last progress seen is the whole.
TEST(AccountWorkers, EachIndexRunsOnceAndProgressEndsAtTheWhole) {
  for (int parallel : {0, 1, 3, 40}) {
    std::vector<std::atomic<int>> runs(17);
    std::vector<std::size_t> shown;
    const WorkersDone done = runAccountWorkers(
        AwsSettings{}, runs.size(), parallel,
        [&](AwsClient&, std::size_t index) -> std::optional<Error> {
          ++runs[index];
          return std::nullopt;
        },
        [&](std::size_t count) { shown.push_back(count); });
    EXPECT_FALSE(done.failure) << parallel;
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], 1) << parallel << " index " << i;
    ASSERT_FALSE(shown.empty()) << parallel;
    EXPECT_EQ(shown.back(), runs.size()) << parallel;
  }
}

// A failure stops the accounts not yet begun: one worker takes them in
// order, so none after the failed one runs.
TEST(AccountWorkers, TheFirstFailureStopsTheRest) {
  std::vector<std::size_t> ran;
  const WorkersDone done =
      runAccountWorkers(AwsSettings{}, 10, 1, [&](AwsClient&, std::size_t index) -> std::optional<Error> {
        ran.push_back(index);
        if (index == 4) return errorOf(Error::Kind::Refused, "fourth");
        return std::nullopt;
      });
  ASSERT_TRUE(done.failure);
  EXPECT_EQ(done.failure->summary, "fourth");
  EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

TEST(AccountWorkers, NoAccountsNeedNoWorker) {
  std::vector<std::size_t> shown;
  const WorkersDone done = runAccountWorkers(
      AwsSettings{}, 0, 4, [](AwsClient&, std::size_t) -> std::optional<Error> { return std::nullopt; },
      [&](std::size_t count) { shown.push_back(count); });
  EXPECT_FALSE(done.failure);
  EXPECT_EQ(done.requests, 0);
  EXPECT_EQ(shown, std::vector<std::size_t>{0});
}

}  // namespace
}  // namespace morvath::aws

// What a seal shows while it runs: the accounts that did not finish and the
// pairs the vault did not mark, between rewrites of the progress line; the
// summary; with --output json nothing but the document at the end.
#include "cmd/fleet/seal_run_report.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <nlohmann/json.hpp>

namespace morvath::cmd {
namespace {

seal::PlannedSeal planned(std::string number, seal::SealAction action) {
  return seal::PlannedSeal{.accountNumber = std::move(number), .accountName = "Payments", .action = action};
}

seal::SealResult result(const seal::PlannedSeal& plan, seal::ResultOutcome outcome, seal::MarkOutcome mark) {
  seal::SealResult r = seal::plannedResult(plan);
  r.outcome = outcome;
  r.vault.outcome = mark;
  if (outcome != seal::ResultOutcome::Done) r.errorMessage = "IAM DeleteLoginProfile: AccessDenied";
  if (mark == seal::MarkOutcome::Refused) r.vault.errorMessage = "PASWS167E no such property";
  return r;
}

std::string drain(int fd) {
  std::string text;
  std::array<char, 4096> buffer{};
  for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
    text.append(buffer.data(), static_cast<std::size_t>(n));
  return text;
}

const std::vector<seal::PlannedSeal> kPlan = {planned("111111111111", seal::SealAction::Seal),
                                              planned("222222222222", seal::SealAction::Seal),
                                              planned("333333333333", seal::SealAction::Skip)};

void finishAll(SealRunReport& report) {
  report.accountFinished(result(kPlan[0], seal::ResultOutcome::Done, seal::MarkOutcome::Refused), true);
  report.accountFinished(result(kPlan[1], seal::ResultOutcome::Unknown, seal::MarkOutcome::NotTried), true);
  report.accountFinished(result(kPlan[2], seal::ResultOutcome::Skipped, seal::MarkOutcome::NotTried), false);
  report.finish();
  EXPECT_EQ(report.failed(), 1u);
  EXPECT_EQ(report.markRefused(), 1u);
}

TEST(SealRunReport, UnfinishedAccountsAndRefusedMarksAreShownAtTheMarginThenTheSummary) {
  std::array<int, 2> pipe{};
  ASSERT_EQ(::pipe(pipe.data()), 0);
  testing::internal::CaptureStdout();
  {
    SealRunReport report(kPlan, false, 2, pipe[1]);
    finishAll(report);
  }
  const std::string shown = testing::internal::GetCapturedStdout();
  ::close(pipe[1]);
  const std::string progress = drain(pipe[0]);
  ::close(pipe[0]);
  EXPECT_EQ(shown,
            "account 111111111111: sealed at AWS, but the vault did not take the mark: PASWS167E no such "
            "property\n"
            "account 222222222222: unknown: IAM DeleteLoginProfile: AccessDenied\n"
            "Seal: 1 done, 1 skipped, 0 failed, 1 unknown; vault: 0 pairs marked, 1 refused\n");
  // Both applied accounts counted, the skipped one not; the line ends blank.
  EXPECT_NE(progress.find("account 1 of 2: 1 done, 0 failed"), std::string::npos) << progress;
  EXPECT_NE(progress.find("account 2 of 2: 1 done, 1 failed"), std::string::npos) << progress;
  EXPECT_EQ(progress.find("of 3"), std::string::npos) << progress;
  EXPECT_TRUE(progress.ends_with(" \r")) << progress;
}

TEST(SealRunReport, JsonIsOneDocumentOfThePlanAndTheResults) {
  testing::internal::CaptureStdout();
  {
    SealRunReport report(kPlan, true, 2, -1);
    report.showPlan();
    finishAll(report);
  }
  const nlohmann::json doc = nlohmann::json::parse(testing::internal::GetCapturedStdout());
  ASSERT_EQ(doc.size(), 2u);
  ASSERT_EQ(doc["plan"].size(), 3u);
  EXPECT_EQ(doc["plan"][2]["accountNumber"], "333333333333");
  ASSERT_EQ(doc["results"].size(), 3u);
  EXPECT_EQ(doc["results"][0]["vault"]["outcome"], "refused");
  EXPECT_EQ(doc["results"][1]["outcome"], "unknown");
}

}  // namespace
}  // namespace morvath::cmd

// What an import shows while it runs: the progress line rewritten in place on
// a terminal, cleared before a row's failure is printed and at the end.
#include "cmd/fleet/import_report.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>

namespace morvath::cmd {
namespace {

using namespace std::chrono_literals;

fleet::PlannedRow planned(std::size_t number, fleet::Action action) {
  fleet::PlannedRow p;
  p.row.number = number;
  p.row.accountNumber = std::to_string(100000000000 + number);
  p.action = action;
  return p;
}

fleet::AppliedRow applied(std::size_t number, fleet::Outcome outcome) {
  fleet::AppliedRow a;
  a.result.row = number;
  a.result.accountNumber = std::to_string(100000000000 + number);
  a.result.outcome = outcome;
  if (outcome == fleet::Outcome::Failed) {
    a.result.ids = {"20_7"};
    a.error = errorOf(Error::Kind::Refused, "PASWS042E Injected fault.");
  }
  return a;
}

std::string drain(int fd) {
  std::string text;
  std::array<char, 4096> buffer{};
  for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
    text.append(buffer.data(), static_cast<std::size_t>(n));
  return text;
}

TEST(ImportReport, ProgressLineIsRewrittenInPlaceAndClearedAroundOtherOutput) {
  std::vector<fleet::PlannedRow> plan;
  plan.push_back(planned(1, fleet::Action::Create));
  plan.push_back(planned(2, fleet::Action::Update));
  plan.push_back(planned(3, fleet::Action::Skip));
  plan.push_back(planned(4, fleet::Action::DoneEarlier));
  std::array<int, 2> pipe{};
  ASSERT_EQ(::pipe(pipe.data()), 0);

  testing::internal::CaptureStdout();
  {
    ImportReport report(plan, false, pipe[1]);
    report.rowFinished(applied(1, fleet::Outcome::Done), 2s);
    report.rowFinished(applied(2, fleet::Outcome::Failed), 4s);
    report.rowFinished(applied(3, fleet::Outcome::Skipped), 130s);
    report.finish();
    EXPECT_FALSE(report.everyRowDone());
    EXPECT_EQ(report.unfinished(), 1u);
  }
  const std::string shown = testing::internal::GetCapturedStdout();
  ::close(pipe[1]);
  const std::string progress = drain(pipe[0]);
  ::close(pipe[0]);

  const std::string first = "\rrow 1 of 3: 1 done, 0 failed, 2 s, about 4 s left";
  const std::string blank = "\r" + std::string(first.size() - 1, ' ') + "\r";
  const std::string second = "\rrow 2 of 3: 1 done, 1 failed, 4 s, about 2 s left";
  const std::string third = "\rrow 3 of 3: 1 done, 1 failed, 2 min 10 s";
  EXPECT_EQ(progress, first + blank + second + third + std::string(second.size() - third.size(), ' ') + "\r" +
                          std::string(second.size() - 1, ' ') + "\r");
  EXPECT_EQ(
      shown,
      "row 2: failed (AWS account 100000000002): PASWS042E Injected fault.; records made or changed before "
      "it: 20_7 (--resume finishes the row)\n"
      "Import: 1 done, 1 skipped, 1 failed, 0 unknown\n");
}

}  // namespace
}  // namespace morvath::cmd

// The apply of many rows: how many run at once, what an interruption leaves,
// what a resume leaves alone, and the results file written as rows end.
#include "fleet/fleet_run.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "core/unique_fd.hpp"

namespace morvath::fleet {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// A results file in memory, read back whole.
class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("results", 0)) {}
  int fd() const { return fd_.get(); }
  std::vector<std::string> lines() const {
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(fd_.get(), buffer, sizeof buffer, at);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
    std::vector<std::string> out;
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = text.find('\n', start);
      out.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }

 private:
  UniqueFd fd_;
};

// What the fake workers saw, shared by all of them.
struct Bench {
  std::mutex mutex;
  std::condition_variable changed;
  int inFlight = 0;
  int mostInFlight = 0;
  std::map<std::size_t, int> applied;  // row -> times applied
  std::map<std::size_t, std::string> outcome;
  std::atomic<bool> interrupted{false};
  std::atomic<int> workersMade{0};
  // The first rows wait until this many are in flight at once (or a while
  // has passed), so that a bound that does not hold shows.
  int holdUntil = 0;
  bool reached = false;
  std::size_t interruptAt = SIZE_MAX;
};

class FakeWorker : public RowWorker {
 public:
  FakeWorker(Bench& bench, ResultsLog& log) : bench_(bench), log_(log) { ++bench_.workersMade; }
  bool apply(std::size_t index) override {
    // As a real row does: nothing is sent unless its begun line is kept.
    if (!log_.append("begun " + std::to_string(index))) return false;
    std::unique_lock lock(bench_.mutex);
    ++bench_.applied[index];
    bench_.mostInFlight = std::max(bench_.mostInFlight, ++bench_.inFlight);
    if (bench_.inFlight >= bench_.holdUntil) bench_.reached = true;
    bench_.changed.notify_all();
    bench_.changed.wait_for(lock, 2s, [&] { return bench_.reached; });
    std::string outcome = "done";
    if (index == bench_.interruptAt) {
      // Control-C while this row's request is in flight: the request is
      // abandoned, and what it did at the far end is not known.
      bench_.interrupted = true;
      outcome = "unknown";
    }
    bench_.outcome[index] = outcome;
    --bench_.inFlight;
    return true;
  }

 private:
  Bench& bench_;
  ResultsLog& log_;
};

struct Harness {
  Bench bench;
  MemoryFile file;
  ResultsLog log{file.fd()};
  std::vector<std::size_t> settled;
  std::thread::id settledOn{};
  bool settledElsewhere = false;

  FleetRunEnd run(std::vector<RunRow> rows, std::size_t parallel) {
    const auto driving = std::this_thread::get_id();
    FleetRun run{
        .rows = std::move(rows),
        .parallel = parallel,
        .makeWorker = [&] { return std::make_unique<FakeWorker>(bench, log); },
        .settle =
            [&, driving](std::size_t index) {
              if (std::this_thread::get_id() != driving) settledElsewhere = true;
              settled.push_back(index);
              std::lock_guard lock(bench.mutex);
              const auto outcome = bench.outcome.find(index);
              return Settled{.resultLine = std::to_string(index) + " " +
                                           (outcome == bench.outcome.end() ? "settled" : outcome->second)};
            },
        .interrupted = [&] { return bench.interrupted.load(); }};
    return runFleet(run, log);
  }
};

std::vector<RunRow> workRows(std::size_t count) {
  std::vector<RunRow> rows;
  for (std::size_t i = 0; i < count; ++i) rows.push_back({i, RowTask::Work});
  return rows;
}

TEST(FleetRun, HoldsTheBoundAndAppliesEveryRowOnce) {
  for (const std::size_t parallel : {std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
    SCOPED_TRACE(parallel);
    Harness h;
    h.bench.holdUntil = static_cast<int>(parallel);
    const FleetRunEnd end = h.run(workRows(24), parallel);
    EXPECT_EQ(h.bench.mostInFlight, static_cast<int>(parallel));
    EXPECT_LE(h.bench.workersMade, static_cast<int>(parallel));
    EXPECT_EQ(end.begun, 24U);
    EXPECT_EQ(end.settled, 24U);
    EXPECT_FALSE(end.interrupted);
    EXPECT_FALSE(h.settledElsewhere);
    ASSERT_EQ(h.bench.applied.size(), 24U);
    for (const auto& [row, times] : h.bench.applied) EXPECT_EQ(times, 1) << row;
    // Each row's begun line comes before its result line, and every row has both.
    const auto lines = h.file.lines();
    EXPECT_EQ(lines.size(), 48U);
    for (std::size_t row = 0; row < 24; ++row) {
      const auto begun = std::find(lines.begin(), lines.end(), "begun " + std::to_string(row));
      const auto result = std::find(lines.begin(), lines.end(), std::to_string(row) + " done");
      EXPECT_LT(begun, result) << row;
      EXPECT_NE(result, lines.end()) << row;
    }
  }
}

TEST(FleetRun, InterruptionSettlesTheRowsInFlightAndBeginsNoOther) {
  for (const std::size_t parallel : {std::size_t{1}, std::size_t{4}}) {
    SCOPED_TRACE(parallel);
    Harness h;
    h.bench.interruptAt = 5;
    const FleetRunEnd end = h.run(workRows(20), parallel);
    EXPECT_TRUE(end.interrupted);
    EXPECT_LT(end.begun, 20U);
    EXPECT_EQ(end.settled, end.begun);
    // None handed out after it: only those in flight beside row 5 ran.
    for (const auto& [row, times] : h.bench.applied) EXPECT_LT(row, 5 + parallel) << row;
    // The row in flight has its line, unknown; so has every other row begun.
    const auto lines = h.file.lines();
    EXPECT_THAT(lines, ::testing::Contains("5 unknown"));
    for (const auto& [row, times] : h.bench.applied)
      EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith(std::to_string(row) + " "))) << row;
  }
}

TEST(FleetRun, ResumeLeavesSettledRowsAloneAndSettlesTheRestInOrder) {
  for (const std::size_t parallel : {std::size_t{1}, std::size_t{4}}) {
    SCOPED_TRACE(parallel);
    Harness h;
    const FleetRunEnd end = h.run({{0, RowTask::DoneEarlier},
                                   {1, RowTask::Settle},
                                   {2, RowTask::DoneEarlier},
                                   {3, RowTask::Settle},
                                   {4, RowTask::Work},
                                   {5, RowTask::DoneEarlier},
                                   {6, RowTask::Work}},
                                  parallel);
    EXPECT_THAT(h.bench.applied, ElementsAre(std::pair<const std::size_t, int>{4, 1},
                                             std::pair<const std::size_t, int>{6, 1}));
    EXPECT_EQ(end.begun, 2U);
    EXPECT_EQ(end.settled, 4U);
    // The rows that need no worker are settled first, in their order.
    ASSERT_EQ(h.settled.size(), 4U);
    EXPECT_THAT(std::vector<std::size_t>(h.settled.begin(), h.settled.begin() + 2), ElementsAre(1, 3));
    EXPECT_FALSE(h.settledElsewhere);
  }
}

TEST(FleetRun, ALineThatCannotBeKeptStopsTheRun) {
  for (const std::size_t parallel : {std::size_t{1}, std::size_t{4}}) {
    SCOPED_TRACE(parallel);
    Harness h;
    const UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_GE(full.get(), 0);
    ResultsLog log(full.get());
    h.bench.holdUntil = 0;
    FleetRun run{.rows = workRows(30),
                 .parallel = parallel,
                 .makeWorker = [&] { return std::make_unique<FakeWorker>(h.bench, log); },
                 .settle = [](std::size_t index) { return Settled{.resultLine = std::to_string(index)}; },
                 .interrupted = [] { return false; }};
    const FleetRunEnd end = runFleet(run, log);
    EXPECT_TRUE(end.stopped);
    EXPECT_TRUE(log.failed());
    EXPECT_FALSE(log.failure().empty());
    // Nothing is sent for a row whose begun line was lost, and no row follows.
    EXPECT_TRUE(h.bench.applied.empty());
    EXPECT_EQ(end.begun, 0U);
  }
}

}  // namespace
}  // namespace morvath::fleet

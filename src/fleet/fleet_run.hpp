#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The apply of a plan over many accounts (import's rows, seal's accounts):
// bounded parallel workers, a results file written as rows end, a stop on
// interruption, and rows an earlier run settled left alone. What a row does,
// its result line and what is shown are the caller's.
namespace morvath::fleet {

// Lines appended to a results file, from the workers and the driving thread
// alike, one whole line at a time. The first write that fails is kept: once
// a line is lost, a resume could not tell what the run did, so the run
// begins no further row.
class ResultsLog {
 public:
  ResultsLog() = default;  // no file: every line is taken and dropped
  explicit ResultsLog(int fd) : fd_(fd) {}
  // Appends `line` and a line break; false when this or an earlier write failed.
  bool append(std::string_view line);
  bool failed() const;
  std::string failure() const;  // empty when none failed

 private:
  int fd_ = -1;
  mutable std::mutex mutex_;
  std::string failure_;
};

enum class RowTask {
  DoneEarlier,  // a results file of an earlier run settled it: neither begun nor settled
  Settle,       // needs nothing of a worker: settled on the driving thread in its turn
  Work,         // applied by a worker, then settled
};

struct RunRow {
  std::size_t index;  // the caller's, handed back to the worker and to settle
  RowTask task;
};

// One worker: its own connection, kept between the rows it applies, used on
// its own thread only.
class RowWorker {
 public:
  virtual ~RowWorker() = default;
  // Applies the row. False when it was not begun (its begun line could not
  // be kept): nothing was sent, the row is not settled and the run stops.
  virtual bool apply(std::size_t index) = 0;
};

struct Settled {
  std::string resultLine{};  // for the results file; empty: none
  bool stop = false;         // begin no further row
};

struct FleetRun {
  // In the order they are begun.
  std::vector<RunRow> rows;
  // Rows in flight at most. With one (or one row to work on), rows are
  // applied on the driving thread.
  std::size_t parallel = 1;
  // Called once for each worker, on its thread.
  std::function<std::unique_ptr<RowWorker>()> makeWorker;
  // On the driving thread as each row ends, in the order rows end.
  std::function<Settled(std::size_t index)> settle;
  // Control-C or SIGTERM arrived: no row is begun after it. The request in
  // flight is the worker's to abandon; its row is settled as it ends.
  // Unset: the process's interruption().
  std::function<bool()> interrupted{};
};

struct FleetRunEnd {
  std::size_t begun = 0;    // rows a worker began
  std::size_t settled = 0;  // rows settled, Settle rows included
  std::optional<std::size_t> lastSettled{};
  bool interrupted = false;  // an interruption arrived before the run's end
  bool stopped = false;      // a settle asked to stop, or a line could not be kept
};

// Runs the rows and returns when every row begun has been settled.
FleetRunEnd runFleet(const FleetRun& run, ResultsLog& log);

}  // namespace morvath::fleet

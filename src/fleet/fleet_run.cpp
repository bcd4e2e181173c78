#include "fleet/fleet_run.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <thread>

#include "core/interruption.hpp"
#include "core/write_all.hpp"

namespace morvath::fleet {

bool ResultsLog::append(std::string_view line) {
  if (fd_ < 0) return true;
  std::string whole(line);
  whole += '\n';
  std::lock_guard lock(mutex_);
  if (failure_.empty()) failure_ = writeAll(fd_, whole);
  return failure_.empty();
}

bool ResultsLog::failed() const {
  std::lock_guard lock(mutex_);
  return !failure_.empty();
}

std::string ResultsLog::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

namespace {

bool interruptedNow(const FleetRun& run) { return run.interrupted ? run.interrupted() : interruption() != 0; }

// The driving thread's side of a run: what is settled, and when to stop.
class Driver {
 public:
  Driver(const FleetRun& run, ResultsLog& log) : run_(run), log_(log) {}

  bool interrupted() const { return interruptedNow(run_); }
  bool goesOn() const { return !end_.stopped && !interrupted(); }
  void settle(std::size_t index) {
    Settled settled = run_.settle(index);
    ++end_.settled;
    end_.lastSettled = index;
    if (!settled.resultLine.empty()) log_.append(settled.resultLine);
    if (settled.stop || log_.failed()) end_.stopped = true;
  }
  void notBegun() { end_.stopped = true; }
  void begun() { ++end_.begun; }
  FleetRunEnd end() {
    end_.interrupted = interrupted();
    return end_;
  }

 private:
  const FleetRun& run_;
  ResultsLog& log_;
  FleetRunEnd end_;
};

// One worker, on the driving thread.
void runInline(const FleetRun& run, Driver& driver) {
  std::unique_ptr<RowWorker> worker;
  for (const RunRow& row : run.rows) {
    if (row.task == RowTask::DoneEarlier) continue;
    if (!driver.goesOn()) break;
    if (row.task == RowTask::Work) {
      if (!worker) worker = run.makeWorker();
      if (!worker->apply(row.index)) {
        driver.notBegun();
        break;
      }
      driver.begun();
    }
    driver.settle(row.index);
  }
}

// Workers on threads of their own. The driving thread hands out one row at
// a time, to a worker that is free, so that no row waits in a queue while
// an interruption arrives; it settles the rows as they come back.
class Pool {
 public:
  Pool(const FleetRun& run, std::size_t workers) : run_(run), free_(workers) {
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  }
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
  }

  // Waits for a free worker, settling what comes back meanwhile.
  void waitForFree(Driver& driver) {
    std::unique_lock lock(mutex_);
    for (;;) {
      drain(lock, driver);
      if (free_ > 0) return;
      changed_.wait(lock, [&] { return !finished_.empty(); });
    }
  }
  void handOut(std::size_t index) {
    {
      std::lock_guard lock(mutex_);
      --free_;
      waiting_.push_back(index);
    }
    changed_.notify_all();
  }
  void waitForAll(Driver& driver) {
    std::unique_lock lock(mutex_);
    for (;;) {
      drain(lock, driver);
      if (free_ == threads_.size()) return;
      changed_.wait(lock, [&] { return !finished_.empty(); });
    }
  }

 private:
  struct Finished {
    std::size_t index;
    bool begun;
  };

  void drain(std::unique_lock<std::mutex>& lock, Driver& driver) {
    while (!finished_.empty()) {
      const Finished finished = finished_.front();
      finished_.pop_front();
      ++free_;
      lock.unlock();
      if (!finished.begun) {
        driver.notBegun();
      } else {
        driver.begun();
        driver.settle(finished.index);
      }
      lock.lock();
    }
  }
  void work() {
    std::unique_ptr<RowWorker> worker;
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
        // Closing with rows handed out: the driving thread left early (an
        // exception), and nothing is begun that no one would settle.
        if (closing_) return;
        index = waiting_.front();
        waiting_.pop_front();
      }
      // Handed out just before an interruption: not begun after it.
      bool begun = false;
      if (!interruptedNow(run_)) {
        if (!worker) worker = run_.makeWorker();
        begun = worker->apply(index);
      }
      {
        std::lock_guard lock(mutex_);
        finished_.push_back({index, begun});
      }
      changed_.notify_all();
    }
  }

  const FleetRun& run_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::size_t> waiting_;
  std::deque<Finished> finished_;
  std::size_t free_ = 0;
  bool closing_ = false;
  // Last: joined before the members the workers use are gone.
  std::vector<std::jthread> threads_;
};

}  // namespace

FleetRunEnd runFleet(const FleetRun& run, ResultsLog& log) {
  Driver driver(run, log);
  const auto work = static_cast<std::size_t>(std::count_if(
      run.rows.begin(), run.rows.end(), [](const RunRow& row) { return row.task == RowTask::Work; }));
  const std::size_t workers = std::min(std::max<std::size_t>(run.parallel, 1), work);
  if (workers <= 1) {
    runInline(run, driver);
    return driver.end();
  }
  {
    Pool pool(run, workers);
    for (const RunRow& row : run.rows) {
      if (row.task == RowTask::DoneEarlier) continue;
      pool.waitForFree(driver);
      if (!driver.goesOn()) break;
      if (row.task == RowTask::Settle) {
        driver.settle(row.index);
      } else {
        pool.handOut(row.index);
      }
    }
    pool.waitForAll(driver);
  }
  return driver.end();
}

}  // namespace morvath::fleet

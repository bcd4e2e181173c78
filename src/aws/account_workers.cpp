#include "aws/account_workers.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace morvath::aws {

WorkersDone runAccountWorkers(
    const AwsSettings& settings, std::size_t count, int parallel,
    const std::function<std::optional<Error>(AwsClient& own, std::size_t index)>& task,
    const std::function<void(std::size_t done)>& progress) {
  std::atomic<std::size_t> next{0};
  std::atomic<int> requests{0};
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t done = 0, running = 0;
  std::optional<Error> failure;
  const auto work = [&] {
    AwsClient own(settings);
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (failure) break;
      }
      const std::size_t index = next++;
      if (index >= count) break;
      std::optional<Error> failed = task(own, index);
      std::lock_guard lock(mutex);
      if (failed && !failure) failure = std::move(failed);
      ++done;
      changed.notify_all();
    }
    requests += own.requestsSent();
    std::lock_guard lock(mutex);
    --running;
    changed.notify_all();
  };
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(std::max(parallel, 1)), count);
  {
    std::vector<std::jthread> threads;
    running = workers;
    for (std::size_t i = 0; i < workers; ++i) threads.emplace_back(work);
    if (progress) {
      std::unique_lock lock(mutex);
      std::size_t shown = static_cast<std::size_t>(-1);
      while (running > 0) {
        if (done != shown) {
          shown = done;
          lock.unlock();
          progress(shown);
          lock.lock();
        }
        changed.wait(lock, [&] { return running == 0 || done != shown; });
      }
    }
  }
  if (progress) progress(done);
  return {std::move(failure), requests};
}

}  // namespace morvath::aws

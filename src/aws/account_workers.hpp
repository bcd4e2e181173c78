#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "aws/client.hpp"
#include "aws/settings.hpp"
#include "core/result.hpp"

namespace morvath::aws {

struct WorkersDone {
  std::optional<Error> failure;  // the first task's error; the tasks not begun then never ran
  int requests = 0;              // sent by every worker's client, retries included
};

// Runs `task` for each index below `count` on up to `parallel` threads, each
// worker on a client (and connections) of its own. A worker stops taking
// indexes once any task failed; a task begun runs to its end. `progress`,
// when given, is called on this thread with the tasks done, whenever that
// number changed and once more at the end.
WorkersDone runAccountWorkers(
    const AwsSettings& settings, std::size_t count, int parallel,
    const std::function<std::optional<Error>(AwsClient& own, std::size_t index)>& task,
    const std::function<void(std::size_t done)>& progress = {});

}  // namespace morvath::aws

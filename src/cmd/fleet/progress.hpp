#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The progress line of a run over many items (import's rows, seal's
// accounts), rewritten in place on a terminal.
namespace morvath::cmd {

class FleetProgress {
 public:
  // `fd`: a terminal, or -1 for none (a log file gets no progress line).
  // `unit` names an item: "row", "account".
  FleetProgress(int fd, std::string unit) : fd_(fd), unit_(std::move(unit)) {}
  // "row 12 of 400: 10 done, 1 failed, 1 min 20 s, about 40 min left"
  void show(std::size_t finished, std::size_t total, std::size_t done, std::size_t failed,
            std::chrono::steady_clock::duration elapsed);
  // Blanks the line so that what follows starts at the margin.
  void clear();

 private:
  int fd_;
  std::string unit_;
  std::size_t width_ = 0;
};

// The progress of reading many accounts before a plan or a report:
// "\r<doing>: 12 of 400 accounts", rewritten in place on standard error when
// it is a terminal (a log file gets no progress line), blanked at the end.
std::function<void(std::size_t done, std::size_t total)> accountReadProgress(std::string_view doing);

// "42 s", "3 min 5 s".
std::string durationText(long seconds);

}  // namespace morvath::cmd

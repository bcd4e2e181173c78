#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/fleet/progress.hpp"

// What the reports of the fleet commands (import's rows, seal's accounts)
// show alike: lines between rewrites of the progress line, silent with
// --output json, and the JSON document of the plan and the results.
namespace morvath::cmd {

class RunShown {
 public:
  // The progress line goes to `progressFd`: give it only a terminal (-1: none).
  RunShown(bool json, int progressFd, std::string unit)
      : json_(json), progress_(progressFd, std::move(unit)) {}

  bool json() const { return json_; }
  // A line for standard output, at the margin; none with --output json.
  void say(const std::string& line);
  void progress(std::size_t finished, std::size_t total, std::size_t done, std::size_t failed,
                std::chrono::steady_clock::duration elapsed) {
    progress_.show(finished, total, done, failed, elapsed);
  }
  void clearProgress() { progress_.clear(); }

 private:
  bool json_;
  FleetProgress progress_;
};

// {"plan":[...],"results":[...]<more>} from the objects of each, with the
// members `more` (",\"outcome\":{...}") before the end.
std::string runDocument(const std::vector<std::string>& plan, const std::vector<std::string>& results,
                        std::string_view more = {});

}  // namespace morvath::cmd

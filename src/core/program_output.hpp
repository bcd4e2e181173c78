#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace morvath {

struct ProgramOutput {
  std::string out;    // everything the program wrote to standard output
  std::string error;  // empty when it ran to a zero exit status
};

// Starts the program at the absolute `path` with `argv` (no shell), standard
// input and standard error on /dev/null, and collects its standard output. A
// program that writes more than `limit` bytes, or runs longer than `timeout`,
// is killed and reported.
ProgramOutput runForOutput(const std::string& path, const std::vector<std::string>& argv, size_t limit,
                           std::chrono::milliseconds timeout);

}  // namespace morvath

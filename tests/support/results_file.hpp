#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_home.hpp"

namespace morvath::test {

// The lines of a run's results file that end a row or an account; with
// `begun`, also those written as one was begun.
inline std::vector<nlohmann::json> resultLines(const std::filesystem::path& file, bool begun = false) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(readFileText(file));
  for (std::string line; std::getline(in, line);) {
    nlohmann::json parsed = nlohmann::json::parse(line);
    if (begun || parsed["outcome"] != "begun") lines.push_back(std::move(parsed));
  }
  return lines;
}

}  // namespace morvath::test

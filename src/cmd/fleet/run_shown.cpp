#include "cmd/fleet/run_shown.hpp"

#include "core/console.hpp"

namespace morvath::cmd {

void RunShown::say(const std::string& line) {
  if (json_) return;
  progress_.clear();
  out(line);
}

std::string runDocument(const std::vector<std::string>& plan, const std::vector<std::string>& results,
                        std::string_view more) {
  std::string doc = "{\"plan\":[";
  for (std::size_t i = 0; i < plan.size(); ++i) doc += (i > 0 ? "," : "") + plan[i];
  doc += "],\"results\":[";
  for (std::size_t i = 0; i < results.size(); ++i) doc += (i > 0 ? "," : "") + results[i];
  doc += "]";
  doc += more;
  return doc + "}";
}

}  // namespace morvath::cmd

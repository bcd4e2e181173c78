#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cmd/cli/command.hpp"

namespace morvath::cmd {

// The operator's yes to a plan of many accounts (import, seal): -y on the
// command line, or `yes` typed on a terminal after `question`. Nullopt when
// it was given, else why the plan is not applied (`declined` when the
// operator typed something else).
std::optional<std::string> withoutConsent(const Invocation& inv, bool json, std::string_view question,
                                          std::string_view declined);

// What stands between a plan and its apply.
struct PlanGate {
  std::size_t invalid = 0;  // items the run cannot go on with
  std::size_t total = 0;
  std::size_t changes = 0;   // items the apply would change; none: no question
  std::string_view items;    // "rows", "accounts"
  std::string_view nothing;  // "nothing written": what an invalid plan leaves
  std::string_view question;
  std::string_view declined;  // "Nothing written."
};

// An invalid item ends the run, a dry run stops before the apply, and
// changes wait for the operator's yes. `finish` closes what the run shows
// wherever the run does not go on. True when the apply goes ahead. The log
// line that ends the run names the command's source, as its own would.
bool planGoesAhead(const Invocation& inv, bool json, bool dryRun, const PlanGate& gate,
                   const std::function<void()>& finish, const char* file = __builtin_FILE(),
                   int line = __builtin_LINE());

}  // namespace morvath::cmd

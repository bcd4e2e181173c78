#include "cmd/fleet/consent.hpp"

#include <unistd.h>

#include "cmd/end_run.hpp"
#include "cmd/prompt.hpp"
#include "core/strprintf.hpp"

namespace morvath::cmd {

std::optional<std::string> withoutConsent(const Invocation& inv, bool json, std::string_view question,
                                          std::string_view declined) {
  if (inv.given("noninteractive") && inv.boolean("noninteractive")) return std::nullopt;
  if (json || ::isatty(STDIN_FILENO) != 1)
    return "The plan was not applied: without a terminal to confirm it on, give -y to apply it";
  if (!confirmed(question, "yes")) return std::string(declined);
  return std::nullopt;
}

bool planGoesAhead(const Invocation& inv, bool json, bool dryRun, const PlanGate& gate,
                   const std::function<void()>& finish, const char* file, int line) {
  if (gate.invalid > 0) {
    finish();
    logFatal(strprintf("%zu of %zu %.*s are invalid: %.*s", gate.invalid, gate.total,
                       static_cast<int>(gate.items.size()), gate.items.data(),
                       static_cast<int>(gate.nothing.size()), gate.nothing.data()),
             file, line);
  }
  if (dryRun) {
    finish();
    return false;
  }
  if (gate.changes == 0) return true;
  if (const auto refused = withoutConsent(inv, json, gate.question, gate.declined)) {
    finish();
    logFatal(*refused, file, line);
  }
  return true;
}

}  // namespace morvath::cmd

#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/result.hpp"

// Secrets on the clipboard are taken off it again: after the clipboardtimeout
// setting for a password, at once for the last code of a code loop.
namespace morvath::cmd {

// The clipboardtimeout setting: whole seconds, 0 for never. Any other text
// ends the process.
std::chrono::seconds clipboardTimeoutOrEnd();

struct Handover {
  Result<void> copied;   // the clipboard write's outcome
  std::string clearing;  // "" when the text stays (timeout 0 or no helper)
};

// Puts `secret` on the clipboard and, unless `timeout` is 0, has it cleared
// that much later by a helper that outlives the command. `clearing` then tells
// the operator when, as "at HH:MM:SS (in N seconds)". A helper that cannot be
// started is logged.
Handover copySecret(std::string_view secret, std::chrono::seconds timeout);

// Clears `text` from the clipboard now, unless the operator has copied something since.
void clearNow(std::string_view text);

}  // namespace morvath::cmd

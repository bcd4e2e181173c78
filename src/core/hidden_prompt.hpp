#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "core/secret_line.hpp"

namespace morvath {

// Writes `prompt` to standard output and reads one line from the terminal on
// standard input with echo off. Control-C (and SIGTERM, SIGHUP, SIGQUIT) ends
// the wait with Outcome::Interrupted; the terminal's settings are restored on
// every way out. Standard input must be a terminal.
SecretLine readHiddenLine(std::string_view prompt);

// Waits at most `wait` for a line typed on the terminal with echo off, as
// while something else is awaited; nullopt when none was completed in time.
// What is typed so far is kept for the next wait. Signals as above.
std::optional<SecretLine> readHiddenLineWithin(std::chrono::milliseconds wait);

}  // namespace morvath

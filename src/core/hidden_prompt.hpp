#pragma once

#include <string_view>

#include "core/secret_line.hpp"

namespace morvath {

// Writes `prompt` to standard output and reads one line from the terminal on
// standard input with echo off. Control-C (and SIGTERM, SIGHUP, SIGQUIT) ends
// the wait with Outcome::Interrupted; the terminal's settings are restored on
// every way out. Standard input must be a terminal.
SecretLine readHiddenLine(std::string_view prompt);

}  // namespace morvath

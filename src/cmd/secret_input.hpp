#pragma once

#include <string_view>

#include "core/secret.hpp"

// Secrets the operator hands to a command without putting them on its command line.
namespace morvath::cmd {

// The flag value that stands for standard input.
inline constexpr std::string_view kFromStandardInput = "-";

// A secret flag's value: `value` itself, or for "-" one line of standard input
// (read without echo, after `prompt`, when that is a terminal). No line, or an
// empty one, ends the process; so does Control-C at the prompt (status 130).
Secret secretFromFlagOrEnd(std::string_view flag, std::string_view value, std::string_view prompt);

// A line typed at the terminal without echo. Control-C ends the process with
// status 130 (128 + the signal) once the terminal is restored; end of input
// gives an empty secret.
Secret promptHiddenOrEnd(std::string_view prompt);

}  // namespace morvath::cmd

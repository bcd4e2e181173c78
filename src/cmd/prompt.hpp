#pragma once

#include <string_view>

// Questions to the operator on the terminal.
namespace morvath::cmd {

// Writes `prompt` (no line break) and waits for one line of standard input.
void pauseUntilEnter(std::string_view prompt);

// Writes "<prompt> -> " and reads one line. True when the answer, trimmed and
// in lower case, is `expected`.
bool confirmed(std::string_view prompt, std::string_view expected);

}  // namespace morvath::cmd

#pragma once

#include <string>
#include <variant>
#include <vector>

#include "cmd/cli/command.hpp"

// The command-line grammar: the command named by the leading words, then its
// flags and positional words in any order.
namespace morvath::cmd {

struct ParseError {
  enum class Kind { UnknownCommand, BadFlag };
  Kind kind;
  const Command* command;  // whose usage goes with the message
  std::string message;
};

using ParseResult = std::variant<Invocation, ParseError>;

ParseResult parseCommandLine(const Command& root, const std::vector<std::string>& args);

// Near command names of `typed` among the children of `command`, formatted as
// the suffix of the unknown-command message ("" when there is none).
std::string suggestionsFor(const Command& command, const std::string& typed);

}  // namespace morvath::cmd

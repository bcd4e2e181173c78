#pragma once

#include "cmd/cli/command.hpp"

namespace morvath::cmd {

// --output/-o text|json: text (the default) is the command's usual report;
// json makes its result one JSON document, alone on standard output.
void addOutputFlag(Command& command);

// True when the run asked for --output json.
bool jsonOutput(const Invocation& inv);

}  // namespace morvath::cmd

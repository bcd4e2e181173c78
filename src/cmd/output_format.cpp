/*
 * Declares the output flag and holds the comparison with json, so that commands need not repeat
 * either string.
 */
#include "cmd/output_format.hpp"

namespace morvath::cmd {

void addOutputFlag(Command& command) {
  command.addTextFlag("output", "Output format: text or json (one JSON document on standard output)", "text")
      .shortForm('o')
      .oneOf({"text", "json"})
      .resultOnlyWhen("json");
}

bool jsonOutput(const Invocation& inv) { return inv.text("output") == "json"; }

}  // namespace morvath::cmd

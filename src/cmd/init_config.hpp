#pragma once

#include <string>

namespace morvath::cmd {

// The configuration hook run before every action: finds and reads the
// configuration file (the --config value, else ".morvath.<ext>" in the home
// directory, then in the working directory), switches on the environment
// lookup, announces the file and switches the log lines to their full form.
// Ends the process when no file can be read.
void initConfigOrEnd(const std::string& configFlag);

}  // namespace morvath::cmd

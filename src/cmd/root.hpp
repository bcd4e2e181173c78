#pragma once

#include <string>
#include <vector>

namespace morvath::cmd {

// Runs the command tree on the process's arguments and returns the exit status.
int Execute(int argc, char** argv);
// The same for arguments given without the program's path (tests run commands in-process).
int Execute(const std::vector<std::string>& args);

}  // namespace morvath::cmd

#pragma once

namespace morvath::cmd {

// Runs the command tree on the process's arguments and returns the exit status.
int Execute(int argc, char** argv);

}  // namespace morvath::cmd

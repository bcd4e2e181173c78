#pragma once

#include <string>

namespace morvath::cmd {

// The password to store: `given` (the --accountpassword value) when it is not
// empty, else typed twice without echo on a terminal. An empty password is
// never returned: without a terminal, or when the two differ, the process ends
// before anything is sent.
std::string newPasswordOrEnd(const std::string& given);

}  // namespace morvath::cmd

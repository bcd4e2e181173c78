#pragma once

#include <string_view>

#include "core/secret.hpp"

namespace morvath::cmd {

// The password to store: `given` (the --accountpassword value) when it is not
// empty, one line of standard input for "-", else typed twice without echo on
// a terminal. An empty password is never returned: without a terminal, or
// when the two differ, the process ends before anything is sent.
Secret newPasswordOrEnd(std::string_view given);

}  // namespace morvath::cmd

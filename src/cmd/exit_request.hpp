#pragma once

namespace morvath {

// Thrown to end the process with a given status. main() catches it, so that
// destructors run and commands can be driven in-process by tests.
// Never swallow it: a catch(...) must rethrow.
struct ExitRequest {
  int status;
};

}  // namespace morvath

#include "cmd/root.hpp"

#include "core/exit.hpp"

namespace morvath::cmd {

int Execute(int, char**) {
  try {
    return 0;
  } catch (const ExitRequest& request) {
    return request.status;
  }
}

}  // namespace morvath::cmd

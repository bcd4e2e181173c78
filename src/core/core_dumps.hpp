#pragma once

#include "core/result.hpp"

namespace morvath {

// Keeps the memory of this process out of core files and away from other
// processes of the same user (no ptrace attach, no /proc/<pid>/mem): core size
// limit 0, not dumpable.
Result<void> forbidCoreDumps();

// Dumpable again for as long as it lives, as it was before afterwards. The
// desktop's screenshot portal tells who calls it from /proc/<pid>/root, which
// it cannot open in a process that is not dumpable. Core files stay off: the
// size limit is still 0.
class DumpableWhileAlive {
 public:
  DumpableWhileAlive();
  ~DumpableWhileAlive();
  DumpableWhileAlive(const DumpableWhileAlive&) = delete;
  DumpableWhileAlive& operator=(const DumpableWhileAlive&) = delete;

 private:
  int previous_;
};

}  // namespace morvath

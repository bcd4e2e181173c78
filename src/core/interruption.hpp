#pragma once

#include <chrono>
#include <string>

// The signals that interrupt a run (SIGINT, SIGTERM, SIGHUP, SIGQUIT), noted
// rather than obeyed at once: a request in flight is abandoned at its next
// progress report, the session is logged off and the run ends saying what
// may have been changed. A second signal while the first is being handled
// ends the process at once.
namespace morvath {

// Installs the handlers; called once, at the start of a run.
void watchInterruptions();

// The first interrupting signal that arrived, 0 when none has.
int interruption();

// Records a signal that code holding the signals back (a prompt, the code
// loop) took itself, so that what follows knows the run is ending.
void noteInterruption(int signal);

// Sleeps for `pause` unless an interruption comes first; false when it did.
bool sleepUnlessInterrupted(std::chrono::milliseconds pause);

// "SIGINT", "SIGTERM", ...
std::string signalName(int signal);

}  // namespace morvath

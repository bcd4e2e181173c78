#pragma once

#include <string_view>

namespace morvath {

// The one process-wide logger: every line goes to standard error.
// Before the configuration is loaded a line starts with date and time only;
// afterwards also with the base name and line of the logging statement, which
// the builtins name at the call (they work with every compiler the project
// builds with; clang 14 has no std::source_location for libstdc++).
void logLine(std::string_view message, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// One log line, then the end of the process with status 1 (an ExitRequest).
[[noreturn]] void logFatal(std::string_view message, const char* file = __builtin_FILE(),
                           int line = __builtin_LINE());

// A log line only when the debug setting is true.
void logDebug(std::string_view message, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Whether the debug setting is true, for debug output that is not a log line.
bool debugOutput();
// Whether the quiet setting is true: warnings that need no action are left out.
bool quietOutput();

// Switched on by initConfig once the configuration has been read.
void setLogSourcePositions(bool on);

}  // namespace morvath

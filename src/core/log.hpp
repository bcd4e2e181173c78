#pragma once

#include <string_view>

namespace morvath {

// The one process-wide logger: every line goes to standard error.
// Before the configuration is loaded a line starts with date and time only;
// afterwards also with the base name and line of the logging statement, which
// the builtins name at the call (they work with every compiler the project
// builds with; clang 14 has no std::source_location for libstdc++).
void logLine(std::string_view message, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// A log line only when the debug setting is true.
void logDebug(std::string_view message, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// How the logger writes, set by the command layer from the settings.
struct LogSettings {
  bool debug = false;  // debug lines are written
  bool quiet = true;   // warnings that need no action are left out
  // Switched on once the configuration has been read.
  bool sourcePositions = false;
};
void configureLog(const LogSettings& settings);

// Whether debug lines are written, for debug output that is not a log line.
bool debugOutput();
// Whether warnings that need no action are left out.
bool quietOutput();

}  // namespace morvath

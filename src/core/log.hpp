#pragma once

#include <source_location>
#include <string_view>

namespace morvath {

// The one process-wide logger: every line goes to standard error.
// Before the configuration is loaded a line starts with date and time only;
// afterwards also with the base name and line of the logging statement.
void logLine(std::string_view message, std::source_location where = std::source_location::current());

// One log line, then the end of the process with status 1 (an ExitRequest).
[[noreturn]] void logFatal(std::string_view message,
                           std::source_location where = std::source_location::current());

// A log line only when the debug setting is true.
void logDebug(std::string_view message, std::source_location where = std::source_location::current());

// Switched on by initConfig once the configuration has been read.
void setLogSourcePositions(bool on);

}  // namespace morvath

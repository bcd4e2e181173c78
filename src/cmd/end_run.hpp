#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

#include "core/result.hpp"

// Where an Error from a library becomes what the operator sees: log lines
// (and for a cache file a bare line), then the end of the run with its status.
namespace morvath::cmd {

// One log line, then the end of the run with status 1.
[[noreturn]] void logFatal(std::string_view message, const char* file = __builtin_FILE(),
                           int line = __builtin_LINE());

// Prints the error's shown lines, logs its context lines, then the caller's
// own lines, then its last line.
void logError(const Error& error, std::initializer_list<std::string_view> callerLines = {});
// The same, and the end of the run with status 1; for a cache file only the
// shown lines and its text alone on standard error, and status 2; for an
// interruption a last line naming the request in flight and whether the
// vault may have applied it, and status 128 + the signal.
[[noreturn]] void endRun(const Error& error, std::initializer_list<std::string_view> callerLines = {});

// The value of a library call, or the end of the run with its error.
template <class T>
T valueOrEnd(Result<T> result, std::initializer_list<std::string_view> callerLines = {}) {
  if (!result) endRun(result.error(), callerLines);
  return std::move(result).value();
}
inline void valueOrEnd(const Result<void>& result, std::initializer_list<std::string_view> callerLines = {}) {
  if (!result) endRun(result.error(), callerLines);
}

}  // namespace morvath::cmd

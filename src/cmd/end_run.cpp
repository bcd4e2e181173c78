#include "cmd/end_run.hpp"

#include <cstdio>
#include <string>

#include "cmd/exit_request.hpp"
#include "core/console.hpp"
#include "core/log.hpp"

namespace morvath::cmd {
namespace {

constexpr int kCacheFailureStatus = 2;

void reportLeadingLines(const Error& error, std::initializer_list<std::string_view> callerLines) {
  for (const std::string& line : error.shown) out(line + "\n");
  for (const std::string& line : error.context) logLine(line);
  for (const std::string_view line : callerLines) logLine(line);
}

}  // namespace

void logFatal(std::string_view message, const char* file, int line) {
  logLine(message, file, line);
  throw ExitRequest{1};
}

void logError(const Error& error, std::initializer_list<std::string_view> callerLines) {
  reportLeadingLines(error, callerLines);
  logLine(lastLine(error));
}

void endRun(const Error& error, std::initializer_list<std::string_view> callerLines) {
  if (error.kind == Error::Kind::Cache) {
    // Scripts have always matched this line as it stands, alone and without
    // a log prefix, whatever step of the command met the damaged file.
    for (const std::string& line : error.shown) out(line + "\n");
    std::fflush(stdout);
    const std::string line = lastLine(error) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    throw ExitRequest{kCacheFailureStatus};
  }
  reportLeadingLines(error, callerLines);
  logFatal(lastLine(error));
}

}  // namespace morvath::cmd

#include "core/log.hpp"

#include <cstdio>
#include <ctime>
#include <string>

#include "core/terminal_text.hpp"

namespace morvath {
namespace {

LogSettings current;

std::string baseName(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string prefix(const char* file, int line) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string text = stamp;
  if (current.sourcePositions) {
    text += baseName(file);
    text += ':';
    text += std::to_string(line);
    text += ": ";
  }
  return text;
}

}  // namespace

void configureLog(const LogSettings& settings) { current = settings; }

void logLine(std::string_view message, const char* file, int line) {
  std::string text = prefix(file, line);
  std::string escaped;
  text.append(terminalSafeLines(message, escaped));
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  std::fflush(stdout);  // keep what was printed before the log line ahead of it
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

bool debugOutput() { return current.debug; }

bool quietOutput() { return current.quiet; }

void logDebug(std::string_view message, const char* file, int line) {
  if (debugOutput()) logLine(message, file, line);
}

}  // namespace morvath

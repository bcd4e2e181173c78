#include "core/log.hpp"

#include <cstdio>
#include <ctime>
#include <string>

#include "core/exit.hpp"
#include "core/settings.hpp"
#include "core/terminal_text.hpp"

namespace morvath {
namespace {

bool withSourcePositions = false;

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
  if (withSourcePositions) {
    text += baseName(file);
    text += ':';
    text += std::to_string(line);
    text += ": ";
  }
  return text;
}

}  // namespace

void setLogSourcePositions(bool on) { withSourcePositions = on; }

void logLine(std::string_view message, const char* file, int line) {
  std::string text = prefix(file, line);
  std::string escaped;
  text.append(terminalSafeLines(message, escaped));
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  std::fflush(stdout);  // keep what was printed before the log line ahead of it
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void logFatal(std::string_view message, const char* file, int line) {
  logLine(message, file, line);
  throw ExitRequest{1};
}

bool debugOutput() { return settings::getBool("debug"); }

bool quietOutput() { return settings::getBool("quiet"); }

void logDebug(std::string_view message, const char* file, int line) {
  if (debugOutput()) logLine(message, file, line);
}

}  // namespace morvath

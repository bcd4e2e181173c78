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

std::string prefix(const std::source_location& where) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string text = stamp;
  if (withSourcePositions) {
    text += baseName(where.file_name());
    text += ':';
    text += std::to_string(where.line());
    text += ": ";
  }
  return text;
}

}  // namespace

void setLogSourcePositions(bool on) { withSourcePositions = on; }

void logLine(std::string_view message, std::source_location where) {
  std::string line = prefix(where);
  std::string escaped;
  line.append(terminalSafeLines(message, escaped));
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::fflush(stdout);  // keep what was printed before the log line ahead of it
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void logFatal(std::string_view message, std::source_location where) {
  logLine(message, where);
  throw ExitRequest{1};
}

void logDebug(std::string_view message, std::source_location where) {
  if (settings::getBool("debug")) logLine(message, where);
}

}  // namespace morvath

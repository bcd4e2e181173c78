#include "core/console.hpp"

#include <cstdarg>
#include <cstdio>
#include <iostream>

#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"

namespace morvath {

namespace {

bool diverted = false;

std::FILE* resultStream() { return diverted ? stderr : stdout; }

}  // namespace

void divertOutputToStderr(bool on) { diverted = on; }

void out(std::string_view text) {
  // Callers escape the vault's texts; this catches any they missed.
  std::string escaped;
  const std::string_view safe = terminalSafeLines(text, escaped);
  std::fwrite(safe.data(), 1, safe.size(), resultStream());
  std::fflush(resultStream());
}

void outf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string text;
  if (needed > 0) {
    text.resize(static_cast<std::size_t>(needed));
    std::vsnprintf(text.data(), text.size() + 1, fmt, args);
  }
  va_end(args);
  out(text);
}

void outDocument(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::optional<std::string> readLine() {
  std::string line;
  bool any = false;
  for (int c = std::getchar(); c != EOF; c = std::getchar()) {
    any = true;
    if (c == '\n') return line;
    line.push_back(static_cast<char>(c));
  }
  if (!any) return std::nullopt;
  return line;
}

}  // namespace morvath

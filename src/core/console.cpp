/*
 * Ordinary text is escaped and follows a process-wide switch between standard output and standard
 * error, while documents go to standard output unescaped.
 */
#include "core/console.hpp"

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
  // Input "ab" without a line break still returns "ab", and a bare Enter has already returned an
  // empty string above; nullopt means no byte was read.
  if (!any) return std::nullopt;
  return line;
}

}  // namespace morvath

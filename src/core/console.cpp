#include "core/console.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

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
  // Straight from the descriptor, one byte at a time: a stdio buffer would take
  // the lines after this one, which the secret prompts read from the same descriptor.
  std::string line;
  bool any = false;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') return line;
    line.push_back(c);
  }
  if (!any) return std::nullopt;
  return line;
}

}  // namespace morvath

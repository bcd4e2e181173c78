#include "cmd/secret_input.hpp"

#include <unistd.h>

#include "cmd/end_run.hpp"
#include "cmd/exit_request.hpp"
#include "core/hidden_prompt.hpp"
#include "core/interruption.hpp"
#include "core/log.hpp"
#include "core/secret_line.hpp"
#include "core/strprintf.hpp"

namespace morvath::cmd {
namespace {

using Outcome = SecretLine::Outcome;

[[noreturn]] void endByInterruption(const SecretLine& line) {
  noteInterruption(line.signal);
  throw ExitRequest{128 + line.signal};
}

}  // namespace

Secret promptHiddenOrEnd(std::string_view prompt) {
  SecretLine line = readHiddenLine(prompt);
  if (line.outcome == Outcome::Interrupted) endByInterruption(line);
  if (line.outcome == Outcome::Failed) logFatal("Cannot read from the terminal: " + line.error);
  return std::move(line.text);
}

Secret secretFromFlagOrEnd(std::string_view flag, std::string_view value, std::string_view prompt) {
  if (value != kFromStandardInput) return Secret(value);
  SecretLine line = isatty(STDIN_FILENO) ? readHiddenLine(prompt) : readSecretLine(STDIN_FILENO);
  const std::string name(flag);
  switch (line.outcome) {
    case Outcome::Interrupted:
      endByInterruption(line);
    case Outcome::Failed:
      logFatal(strprintf("--%s -: cannot read standard input: %s", name.c_str(), line.error.c_str()));
    case Outcome::EndOfInput:
      logFatal(strprintf("--%s -: no line on standard input", name.c_str()));
    case Outcome::Line:
      break;
  }
  if (line.text.empty()) logFatal(strprintf("--%s -: the line on standard input is empty", name.c_str()));
  return std::move(line.text);
}

}  // namespace morvath::cmd

#pragma once

#include <string>

#include "core/secret.hpp"

namespace morvath {

// One line that holds a secret, read straight from a file descriptor: no stdio
// buffer keeps a copy, and nothing past the line break is consumed.
struct SecretLine {
  enum class Outcome { Line, EndOfInput, Interrupted, Failed };
  Outcome outcome = Outcome::Failed;
  Secret text;          // Line: without its line break ("\n" or "\r\n")
  int signal = 0;       // Interrupted: the signal that ended the wait
  std::string error{};  // Failed
};

// Reads up to and including the next line break. A last line without a line
// break counts as a line; no byte at all is EndOfInput. When `signalFd` (a
// signalfd) is not -1, a signal arriving on it ends the wait with Interrupted.
SecretLine readSecretLine(int fd, int signalFd = -1);

}  // namespace morvath

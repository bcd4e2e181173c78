#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/process.hpp"

// A program run on a pseudo-terminal of its own, as from an operator's shell:
// the terminal is its controlling terminal and standard input, output and error,
// so that a Control-C typed on it sends SIGINT and echo can be observed.
namespace morvath::test {

class TerminalProcess {
 public:
  // Only setEnv, unsetEnv and workingDir of `options` apply.
  TerminalProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});
  ~TerminalProcess();  // ends the program (SIGKILL) if it still runs
  TerminalProcess(const TerminalProcess&) = delete;
  TerminalProcess& operator=(const TerminalProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Types `text` on the terminal ("\x03" is Control-C).
  void type(const std::string& text);
  // Everything the program wrote to the terminal so far, echo included.
  std::string output();
  bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout);
  // Whether the terminal echoes what is typed now.
  bool echoOn() const;
  bool waitForEcho(bool on, std::chrono::milliseconds timeout) const;
  // Waits for the end of the program; its status as ProcessResult::status, -1 on timeout.
  int wait(std::chrono::milliseconds timeout);

 private:
  int master_ = -1;
  int device_ = -1;  // kept open to read the terminal's settings
  pid_t pid_ = -1;
  std::string output_;
};

}  // namespace morvath::test

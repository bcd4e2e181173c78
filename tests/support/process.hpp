#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Running other programs from tests without a shell: posix_spawn with a fixed
// argument vector, the environment of the test program adjusted per run.
namespace morvath::test {

// Something done to a running child once its standard output holds `after`
// (past where the previous step's text was found).
struct ProcessStep {
  std::string after{};
  std::string input{};  // written to standard input
  int signal = 0;       // then sent, when not 0
};

struct ProcessOptions {
  std::map<std::string, std::string> setEnv;  // added or replaced
  std::vector<std::string> unsetEnv;          // removed
  std::string stdinText;                      // written to standard input, which is then closed
  std::chrono::milliseconds timeout{20000};   // the child is killed after this long
  std::filesystem::path workingDir;           // empty: the test's own
  // Standard input is a pseudo-terminal instead of a pipe (stdinText and the
  // steps' input are typed on it); standard output and error stay pipes.
  bool terminal = false;
  std::vector<ProcessStep> steps;  // in order, each once
};

struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1;                       // exit status; 128 + signal number when killed by a signal
  bool timedOut = false;                 // killed because the timeout passed
  std::string echoed;                    // what the terminal showed of the input (with `terminal`)
  std::chrono::milliseconds elapsed{0};  // from the start to the end of the child
  long peakRssKiB = 0;                   // the child's peak resident memory
};

// Runs argv[0] (looked up on PATH when it holds no slash) to its end.
ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// A program that runs beside the test (a server, a display): standard output and
// standard error go to files in a private directory, so that a chatty child never
// blocks on a full pipe. Stopped with SIGTERM (then SIGKILL) when destroyed.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  pid_t pid() const { return pid_; }
  std::string out() const;
  std::string err() const;
  // Waits until standard output contains `text`; false on timeout or when the child ended.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout);
  // True while the child has not ended.
  bool running();
  // Sends `signal` to the child while it runs; false when it has ended. (Never
  // kill(pid(), ...): once reaped, pid() is -1, and kill(-1, ...) reaches
  // every process the tests may signal.)
  bool sendSignal(int signal);
  // Waits until the child has ended; false when it still runs after `bound`.
  // Give a generous bound: it only matters when the child never ends.
  bool waitForEnd(std::chrono::milliseconds bound);
  // Ends the child and returns its status (as ProcessResult::status); safe to call twice.
  int stop();

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::filesystem::path dir_;
};

// Environment block for a child: the current environment with the changes of `options`.
std::vector<std::string> childEnvironment(const ProcessOptions& options);

}  // namespace morvath::test

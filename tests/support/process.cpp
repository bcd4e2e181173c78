#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/spawn_file_actions.hpp"
#include "core/unique_fd.hpp"

extern char** environ;

namespace morvath::test {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Pipe makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

int decodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

pid_t spawn(const std::vector<std::string>& argv, const ProcessOptions& options, SpawnFileActions& actions) {
  if (argv.empty()) throw std::invalid_argument("runProcess: empty argv");
  if (!options.workingDir.empty()) {
    posix_spawn_file_actions_addchdir_np(actions.get(), options.workingDir.c_str());
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::vector<std::string> env = childEnvironment(options);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), envp.data());
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

// Reads what is available now; false at end of file.
bool drain(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return true;  // EAGAIN: nothing more for now
  }
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::vector<std::string> childEnvironment(const ProcessOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool drop = options.setEnv.count(name) > 0;
    for (const auto& unset : options.unsetEnv) drop = drop || unset == name;
    if (!drop) env.push_back(entry);
  }
  for (const auto& [name, value] : options.setEnv) env.push_back(name + "=" + value);
  return env;
}

namespace {

// Writes what the child takes now of `pending`; a child that no longer reads
// closes the input.
void writeSome(UniqueFd& input, std::string_view& pending) {
  if (input.get() < 0 || pending.empty()) return;
  const ssize_t n = ::write(input.get(), pending.data(), pending.size());
  if (n > 0) pending.remove_prefix(static_cast<size_t>(n));
  if (n < 0 && errno != EAGAIN && errno != EINTR) input.reset();
}

// A pseudo-terminal: the test holds the master side, the child reads the other.
Pipe makeTerminal() {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (master.get() < 0 || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
    throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
  UniqueFd terminal(::open(::ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (terminal.get() < 0) throw std::runtime_error(std::string("open pty: ") + std::strerror(errno));
  return {std::move(terminal), std::move(master)};
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  // `in.read` is the child's side, `in.write` the test's, for a pipe and a terminal alike.
  Pipe in = options.terminal ? makeTerminal() : makePipe();
  Pipe out = makePipe();
  Pipe err = makePipe();
  SpawnFileActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), in.read.get(), 0);
  posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), 1);
  posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), 2);
  const pid_t pid = spawn(argv, options, actions);
  in.read.reset();
  out.write.reset();
  err.write.reset();
  setNonBlocking(in.write.get());
  setNonBlocking(out.read.get());
  setNonBlocking(err.read.get());

  ProcessResult result;
  std::string typed = options.stdinText;
  std::string_view pending = typed;
  std::size_t step = 0;
  std::size_t searchFrom = 0;
  // A terminal stays open for its echo; a pipe is closed once written and
  // every step has been taken.
  const auto inputDone = [&] { return !options.terminal && pending.empty() && step == options.steps.size(); };
  if (inputDone()) in.write.reset();
  bool outOpen = true;
  bool errOpen = true;
  int raw = 0;
  bool exited = false;
  const auto started = Clock::now();
  const auto deadline = started + options.timeout;
  struct rusage usage {};
  // The child may leave a grandchild behind that keeps our pipes open (a clipboard
  // tool serving its selection), so the run ends when the child itself has exited.
  while (!exited) {
    pollfd fds[3];
    nfds_t count = 0;
    if (outOpen) fds[count++] = {out.read.get(), POLLIN, 0};
    if (errOpen) fds[count++] = {err.read.get(), POLLIN, 0};
    if (in.write.get() >= 0) {
      const short events =
          static_cast<short>((pending.empty() ? 0 : POLLOUT) | (options.terminal ? POLLIN : 0));
      if (events != 0) fds[count++] = {in.write.get(), events, 0};
    }
    ::poll(fds, count, 20);
    if (outOpen) outOpen = drain(out.read.get(), result.out);
    if (errOpen) errOpen = drain(err.read.get(), result.err);
    if (options.terminal && in.write.get() >= 0) drain(in.write.get(), result.echoed);
    while (step < options.steps.size()) {
      const ProcessStep& next = options.steps[step];
      const auto at = result.out.find(next.after, searchFrom);
      if (at == std::string::npos) break;
      searchFrom = at + next.after.size();
      ++step;
      typed = std::string(pending) + next.input;
      pending = typed;
      if (next.signal != 0) {
        // The input goes first: the signal may end the child.
        writeSome(in.write, pending);
        ::kill(pid, next.signal);
      }
    }
    writeSome(in.write, pending);
    if (in.write.get() >= 0 && inputDone()) in.write.reset();
    const pid_t done = ::wait4(pid, &raw, WNOHANG, &usage);
    if (done == pid) {
      exited = true;
    } else if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::wait4(pid, &raw, 0, &usage);
      result.timedOut = true;
      exited = true;
    }
  }
  if (outOpen) drain(out.read.get(), result.out);
  if (errOpen) drain(err.read.get(), result.err);
  result.status = decodeStatus(raw);
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  result.peakRssKiB = usage.ru_maxrss;
  return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  std::string dirTemplate = (std::filesystem::temp_directory_path() / "morvath-proc-XXXXXX").string();
  if (::mkdtemp(dirTemplate.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = dirTemplate;
  SpawnFileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), 1, (dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(actions.get(), 2, (dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  try {
    pid_ = spawn(argv, options, actions);
  } catch (...) {
    std::filesystem::remove_all(dir_);
    throw;
  }
}

BackgroundProcess::~BackgroundProcess() {
  stop();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string BackgroundProcess::out() const { return readFile(dir_ / "stdout"); }
std::string BackgroundProcess::err() const { return readFile(dir_ / "stderr"); }

bool BackgroundProcess::running() {
  if (pid_ < 0) return false;
  int raw = 0;
  if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
    status_ = decodeStatus(raw);
    pid_ = -1;
    return false;
  }
  return true;
}

bool BackgroundProcess::sendSignal(int signal) { return running() && ::kill(pid_, signal) == 0; }

bool BackgroundProcess::waitForEnd(std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  while (running()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool BackgroundProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (out().find(text) != std::string::npos) return true;
    if (!running() || Clock::now() > deadline) return out().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int BackgroundProcess::stop() {
  if (!running()) return status_;
  ::kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (running()) {
    if (Clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      int raw = 0;
      ::waitpid(pid_, &raw, 0);
      status_ = decodeStatus(raw);
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

}  // namespace morvath::test

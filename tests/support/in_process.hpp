#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Helpers for driving the program's code inside the test process.
namespace morvath::test {

struct CapturedRun {
  int status = 0;
  std::string out;
  std::string err;
};

// Runs `body` with standard output and standard error captured; an
// ExitRequest escaping it becomes the status.
CapturedRun captureOutput(const std::function<int()>& body);

// Sets (or, with nullopt, removes) an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Changes the working directory for the lifetime of the object.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace morvath::test

// The runner every end-to-end test stands on: if it loses output, deadlocks on
// large input or misreports a status, every test above it lies.
#include <gtest/gtest.h>

#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace morvath::test {
namespace {

using namespace std::chrono_literals;

// Both streams carry text and the status is not zero, so swapped streams or a status left at its
// default would show.
TEST(RunProcess, CapturesStreamsAndStatus) {
  const auto r = runProcess({"sh", "-c", "printf out; printf err >&2; exit 3"});
  EXPECT_EQ(r.out, "out");
  EXPECT_EQ(r.err, "err");
  EXPECT_EQ(r.status, 3);
  EXPECT_FALSE(r.timedOut);
}

TEST(RunProcess, LargeInputAndOutputDoNotDeadlock) {
  ProcessOptions options;
  // 1 << 20 is 1,048,576 bytes, more than a Linux pipe holds by default. A runner that wrote all
  // its input before reading would block for good, because cat stops reading once its own output
  // pipe is full.
  options.stdinText.assign(1 << 20, 'x');
  const auto r = runProcess({"cat"}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.size(), options.stdinText.size());
}

// Answers wait for their prompt; the terminal shows what echo lets through.
TEST(RunProcess, TerminalOnStandardInputAnswersPrompts) {
  ProcessOptions options;
  options.terminal = true;
  options.steps = {{"first? ", "one\n"}, {"second? ", "two\n"}};
  // The script exits with 9 unless standard input is a terminal. It turns echo off between the two
  // reads, so the first answer is echoed and the second is not.
  const auto r = runProcess({"sh", "-c",
                             "test -t 0 || exit 9; printf 'first? '; read a; stty -echo; printf 'second? '; "
                             "read b; stty echo; echo \"$a/$b\""},
                            options);
  EXPECT_EQ(r.status, 0);
  // Typed answers are kept out of r.out; what the terminal echoes goes to r.echoed.
  EXPECT_EQ(r.out, "first? second? one/two\n");
  EXPECT_NE(r.echoed.find("one"), std::string::npos);
  EXPECT_EQ(r.echoed.find("two"), std::string::npos);
}

TEST(RunProcess, EnvironmentChangesAndWorkingDirectory) {
  TempDir dir;
  ProcessOptions options;
  options.setEnv["MORVATH_RUNNER_PROBE"] = "set";
  options.setEnv["HOME"] = dir.path().string();
  options.unsetEnv = {"PATH_NOT_THERE", "LANG"};
  options.workingDir = dir.path();
  const auto r =
      runProcess({"sh", "-c", "echo \"$MORVATH_RUNNER_PROBE|$HOME|${LANG-unset}|$(pwd -P)\""}, options);
  // ${LANG-unset} prints "unset" only if LANG is absent; an empty LANG would print nothing. HOME
  // comes back as given, while pwd -P resolves symbolic links, so only the last field is compared
  // with the canonical path.
  EXPECT_EQ(r.out, "set|" + dir.path().string() + "|unset|" +
                       std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(RunProcess, TimeoutKillsTheChild) {
  ProcessOptions options;
  options.timeout = 200ms;
  const auto started = std::chrono::steady_clock::now();
  const auto r = runProcess({"sleep", "30"}, options);
  EXPECT_TRUE(r.timedOut);
  // Death by a signal is reported as 128 plus its number, here 137 for SIGKILL.
  EXPECT_EQ(r.status, 128 + 9);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(RunProcess, GrandchildHoldingThePipesDoesNotHoldTheRun) {
  ProcessOptions options;
  options.timeout = 10s;
  const auto started = std::chrono::steady_clock::now();
  // The background sleep inherits the output pipes and keeps them open for 5 seconds. A runner
  // that read until end of file would miss the 4 second bound below.
  const auto r = runProcess({"sh", "-c", "sleep 5 & echo done"}, options);
  EXPECT_EQ(r.out, "done\n");
  EXPECT_FALSE(r.timedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
}

TEST(RunProcess, MissingProgramThrows) {
  EXPECT_THROW(runProcess({"/nonexistent/program"}), std::runtime_error);
}

TEST(BackgroundProcess, WaitsForOutputAndStops) {
  // With exec the shell becomes the sleep, so the signal from stop() reaches it directly; SIGTERM
  // gives 143.
  BackgroundProcess p({"sh", "-c", "echo ready; exec sleep 30"});
  ASSERT_TRUE(p.waitForOutput("ready", 5s));
  EXPECT_TRUE(p.running());
  EXPECT_EQ(p.stop(), 128 + 15);
  EXPECT_FALSE(p.running());
}

TEST(TempHome, WritesConfigAndIsRemoved) {
  // Declared outside the block because home is gone when its path is checked.
  std::filesystem::path where;
  {
    TempHome home;
    where = home.path();
    const auto config = home.writeConfig("debug: true\n");
    EXPECT_EQ(config, home.path() / ".morvath.yaml");
    EXPECT_TRUE(std::filesystem::exists(config));
    home.writeFile("sub/dir/file.txt", "x");
    EXPECT_TRUE(std::filesystem::exists(home.path() / "sub/dir/file.txt"));
  }
  EXPECT_FALSE(std::filesystem::exists(where));
}

}  // namespace
}  // namespace morvath::test

// The prompt without echo on a real pseudo-terminal: echo is off only while the
// line is read, a signal ends the wait instead of the process, and the terminal
// is left as it was found either way.
#include "core/hidden_prompt.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace morvath {
namespace {

using Outcome = SecretLine::Outcome;

bool echoOn(int fd) {
  termios mode{};
  tcgetattr(fd, &mode);
  return (mode.c_lflag & ECHO) != 0;
}

// Standard input on a fresh terminal for the length of one prompt.
class TerminalOnStdin : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&terminal, &device, nullptr, nullptr, nullptr), 0);
    savedStdin = dup(STDIN_FILENO);
    dup2(device, STDIN_FILENO);
  }
  void TearDown() override {
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    close(device);
    close(terminal);
  }

  // Runs the prompt while `operatorAction` acts once echo is off; returns what it printed.
  SecretLine prompt(const std::function<void()>& operatorAction, std::string& shown) {
    std::thread operatorThread([&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (echoOn(device) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      operatorAction();
    });
    testing::internal::CaptureStdout();
    SecretLine line = readHiddenLine("Secret please: ");
    shown = testing::internal::GetCapturedStdout();
    operatorThread.join();
    return line;
  }

  // What the terminal showed the operator.
  std::string screen() {
    fcntl(terminal, F_SETFL, O_NONBLOCK);
    char text[512];
    const ssize_t n = read(terminal, text, sizeof text);
    return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
  }

  int terminal = -1, device = -1, savedStdin = -1;
};

TEST_F(TerminalOnStdin, ReadsTheTypedLineWithoutEcho) {
  ASSERT_TRUE(echoOn(device));
  std::string shown;
  const SecretLine line = prompt([&] { ASSERT_EQ(write(terminal, "s3cr3t typed\n", 13), 13); }, shown);
  EXPECT_EQ(line.outcome, Outcome::Line);
  EXPECT_EQ(line.text.view(), "s3cr3t typed");
  EXPECT_EQ(shown, "Secret please: \n");
  EXPECT_TRUE(echoOn(device));
  EXPECT_THAT(screen(), testing::Not(testing::HasSubstr("s3cr3t")));
}

TEST_F(TerminalOnStdin, ASignalEndsThePromptAndRestoresTheTerminal) {
  const pthread_t reader = pthread_self();
  for (const int signal : {SIGINT, SIGTERM}) {
    std::string shown;
    const SecretLine line = prompt(
        [&] {
          ASSERT_EQ(write(terminal, "half", 4), 4);
          pthread_kill(reader, signal);
        },
        shown);
    EXPECT_EQ(line.outcome, Outcome::Interrupted);
    EXPECT_EQ(line.signal, signal);
    EXPECT_TRUE(line.text.empty());
    EXPECT_TRUE(echoOn(device)) << "echo is back on";
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, signal), 0) << "the signal was taken by the prompt";
    tcflush(device, TCIFLUSH);
  }
}

}  // namespace
}  // namespace morvath

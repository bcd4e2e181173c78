// Reading one secret line straight from a descriptor: the line break is not
// part of it, nothing after the line is consumed, and a signal ends the wait.
#include "core/secret_line.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <thread>

namespace morvath {
namespace {

using Outcome = SecretLine::Outcome;

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
  }
  void write(const std::string& text) {
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), ssize_t(text.size()));
  }
  void closeWriteEnd() {
    if (fds[1] >= 0) ::close(fds[1]);
    fds[1] = -1;
  }
  std::string rest() {
    closeWriteEnd();
    std::string text;
    char c;
    while (::read(fds[0], &c, 1) == 1) text.push_back(c);
    return text;
  }
  int fds[2] = {-1, -1};
};

TEST(SecretLine, ReadsExactlyOneLine) {
  struct Case {
    std::string input;
    Outcome outcome;
    std::string text;
    std::string rest;
  };
  const std::vector<Case> cases = {
      {"pa$$ word\nnext line\n", Outcome::Line, "pa$$ word", "next line\n"},
      {"crlf\r\nnext", Outcome::Line, "crlf", "next"},
      {"inner\rcarriage\n", Outcome::Line, "inner\rcarriage", ""},
      {"  blanks kept  \n", Outcome::Line, "  blanks kept  ", ""},
      {"no line break", Outcome::Line, "no line break", ""},
      {"\nsecond", Outcome::Line, "", "second"},
      {"", Outcome::EndOfInput, "", ""},
  };
  for (const auto& c : cases) {
    Pipe pipe;
    pipe.write(c.input);
    if (c.rest.empty()) pipe.closeWriteEnd();
    const SecretLine line = readSecretLine(pipe.fds[0]);
    EXPECT_EQ(line.outcome, c.outcome) << c.input;
    EXPECT_EQ(line.text.view(), c.text) << c.input;
    EXPECT_EQ(pipe.rest(), c.rest) << c.input;
  }
}

TEST(SecretLine, AnEndlessLineIsRefused) {
  Pipe pipe;
  // More than a pipe holds: written beside the reader, which stops at its limit.
  std::thread writer([&] {
    const std::string chunk(4096, 'x');
    for (int i = 0; i < 32; ++i)
      if (::write(pipe.fds[1], chunk.data(), chunk.size()) < 0) break;
    pipe.closeWriteEnd();
  });
  const SecretLine line = readSecretLine(pipe.fds[0]);
  EXPECT_EQ(line.outcome, Outcome::Failed);
  EXPECT_NE(line.error, "");
  EXPECT_TRUE(line.text.empty());
  char drain[4096];
  while (::read(pipe.fds[0], drain, sizeof drain) > 0) {
  }
  writer.join();
}

TEST(SecretLine, ASignalEndsTheWait) {
  sigset_t usr1, previous;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &previous), 0);
  const int signals = ::signalfd(-1, &usr1, SFD_CLOEXEC);
  ASSERT_GE(signals, 0);
  Pipe pipe;
  pipe.write("half a li");  // no line break: the reader would wait for ever
  ::raise(SIGUSR1);
  const SecretLine line = readSecretLine(pipe.fds[0], signals);
  EXPECT_EQ(line.outcome, Outcome::Interrupted);
  EXPECT_EQ(line.signal, SIGUSR1);
  EXPECT_TRUE(line.text.empty());
  ::close(signals);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace
}  // namespace morvath

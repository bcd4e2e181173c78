// An empty password setting on a terminal is asked for without echo, and the
// terminal is left as it was found.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "cmd/vault_session.hpp"
#include "core/settings.hpp"
#include "support/vaultsim.hpp"

namespace morvath::cmd {
namespace {

using testing::HasSubstr;

// The mode starts zeroed, so if tcgetattr fails the ECHO bit reads as clear and the answer is
// false.
bool echoOn(int fd) {
  termios mode{};
  tcgetattr(fd, &mode);
  return (mode.c_lflag & ECHO) != 0;
}

TEST(PasswordPrompt, AsksOnATerminalWithoutEcho) {
  test::VaultSim vault;
  settings::reset();
  // No password is set here, which is what makes the session ask for one on standard input.
  settings::setFileValues({{"cyberarkurl", vault.url()},
                           {"cacert", vault.caFile().string()},
                           {"username", vault.user()},
                           {"timeout", "30"}});

  int terminal = -1, device = -1;
  ASSERT_EQ(openpty(&terminal, &device, nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(echoOn(device));
  // Keeps the real standard input so that it can be put back before the pseudo-terminal is closed.
  const int savedStdin = dup(STDIN_FILENO);
  dup2(device, STDIN_FILENO);
  std::clearerr(stdin);

  // Types the password once echo is off, as an operator would after the prompt.
  std::thread typist([&] {
    // Bounds the wait: if echo never goes off, the line is typed anyway after 10 seconds, so the
    // reader gets its input and the checks below still run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (echoOn(device) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string line = vault.password() + "\n";
    EXPECT_EQ(write(terminal, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  });
  testing::internal::CaptureStdout();
  std::optional<VaultSession> session;
  session.emplace();
  const bool loggedOn = session->vault().loggedOn();
  // Ends the session while output is still captured, so anything printed at its end would fail the
  // exact comparison below.
  session.reset();
  const std::string shown = testing::internal::GetCapturedStdout();
  typist.join();
  dup2(savedStdin, STDIN_FILENO);
  close(savedStdin);
  std::clearerr(stdin);

  EXPECT_TRUE(loggedOn) << "the typed password logged on";
  EXPECT_EQ(shown, "Vault password: \n");
  EXPECT_TRUE(echoOn(device)) << "echo is back on";
  // Without O_NONBLOCK the read would block when the terminal has nothing to show; a result of -1
  // then counts as empty text.
  fcntl(terminal, F_SETFL, O_NONBLOCK);
  char echoed[256];
  const ssize_t length = read(terminal, echoed, sizeof echoed);
  EXPECT_THAT(std::string(echoed, length > 0 ? length : 0), testing::Not(HasSubstr(vault.password())));
  close(device);
  close(terminal);
}

}  // namespace
}  // namespace morvath::cmd

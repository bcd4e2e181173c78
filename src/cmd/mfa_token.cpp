#include "cmd/mfa_token.hpp"

#include <signal.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "cmd/clipboard.hpp"
#include "core/console.hpp"
#include "core/exit.hpp"
#include "core/strprintf.hpp"
#include "mfa/totp.hpp"

namespace morvath::cmd {
namespace {

constexpr std::int64_t kStepSeconds = 30;

volatile sig_atomic_t stopSignal = 0;

void noteStop(int signal) { stopSignal = signal; }

// Control-C and SIGTERM end the loop by unwinding, so that the vault session
// is logged off on the way out; a second one ends the process at once.
class StopSignals {
 public:
  StopSignals() {
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: the pause wakes at once
    sigaction(SIGINT, &action, &savedInt_);
    sigaction(SIGTERM, &action, &savedTerm_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &savedInt_, nullptr);
    sigaction(SIGTERM, &savedTerm_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction savedInt_ {};
  struct sigaction savedTerm_ {};
};

void endIfStopped() {
  if (stopSignal == 0) return;
  out("\n");
  throw ExitRequest{128 + stopSignal};
}

}  // namespace

OtpHooks systemOtpHooks() {
  return {
      .now =
          [] {
            return std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
          },
      .pause = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); },
      .copy = [](std::string_view text) { return clipboard::write(text); },
  };
}

void runOtpLoop(std::string_view secret, const OtpHooks& hooks, std::optional<std::uint64_t> maxCodes) {
  out("MFA is updated in your clipboard for easy pasting\n");
  out("Press <Control>-C to end.\n");
  std::int64_t now = hooks.now();
  std::int64_t step = now / kStepSeconds;
  for (std::uint64_t shown = 0;;) {
    // The code comes from the same clock reading as the step, so a boundary
    // passing in between cannot show one step's code twice.
    const std::string code = mfa::totpCode(secret, now);
    out(strprintf("\nMFA OTP: %6s", code.c_str()));
    hooks.copy(code);  // without a clipboard the code on screen still serves
    if (maxCodes && ++shown >= *maxCodes) return;
    // One clock read a second; the step only ever grows, so a clock set back
    // waits for the next new step rather than showing an old code again.
    for (now = hooks.now(); now / kStepSeconds <= step; now = hooks.now()) hooks.pause();
    step = now / kStepSeconds;
  }
}

void showOtpCodes(std::string_view secret) {
  OtpHooks hooks = systemOtpHooks();
  hooks.pause = [] {
    endIfStopped();
    const timespec second{1, 0};
    nanosleep(&second, nullptr);  // a signal cuts it short
    endIfStopped();
  };
  const StopSignals stopSignals;
  runOtpLoop(secret, hooks, std::nullopt);
  std::abort();  // the loop has no exit
}

}  // namespace morvath::cmd

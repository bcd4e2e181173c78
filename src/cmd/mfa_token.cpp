#include "cmd/mfa_token.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "cmd/clipboard.hpp"
#include "core/console.hpp"
#include "core/strprintf.hpp"
#include "mfa/totp.hpp"

namespace morvath::cmd {
namespace {

constexpr std::int64_t kStepSeconds = 30;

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
  runOtpLoop(secret, systemOtpHooks(), std::nullopt);
  std::abort();  // the loop has no exit
}

}  // namespace morvath::cmd

/*
 * Carries an out-of-band mechanism from its start to its outcome. A StartOOB step sets the
 * approval going, the user is told what to do, and then each round either polls or sends a code
 * typed meanwhile. The loop goes on while Identity answers OobPending; any other answer goes back
 * to the caller, which judges it.
 */
#include "core/ascii.hpp"
#include "core/interruption.hpp"
#include "core/secret.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/logon/identity_steps.hpp"

namespace morvath::cyberark {

Result<IdentityAnswer> awaitApproval(const Flow& flow, const Challenge& at) {
  const LogonDialog& dialog = flow.dialog;
  Result<IdentityAnswer> advanced = advance(flow, at, "StartOOB", {});
  // Returned as it is, success or not: the approval may already be settled, and answerChallenges
  // handles refusals and next steps alike.
  if (!advanced || !advanced.value().success ||
      !equalIgnoringAsciiCase(advanced.value().summary, "OobPending"))
    return advanced;
  // Number matching: the device asks which number this logon shows.
  const std::string number = terminalSafe(advanced.value().generatedAuthValue);
  if (dialog.notice)
    dialog.notice(terminalSafe(at.mechanism.promptChosen.empty() ? "Approve the logon on your device"
                                                                 : at.mechanism.promptChosen) +
                  (number.empty() ? "" : " and choose the number " + number + " there") +
                  (dialog.codeWhileWaiting ? " (or type the code here and press Enter)" : ""));
  // The deadline is fixed once, before the first round, so typed codes do not extend it.
  for (const auto until = approvalDeadline(flow);;) {
    std::optional<std::string> code;
    if (dialog.codeWhileWaiting) {
      // The prompt is handed the poll pause, 2000 milliseconds, and takes the place of the sleep
      // in the other branch.
      auto asked =
          ask(dialog.codeWhileWaiting, std::chrono::duration_cast<std::chrono::milliseconds>(kPollPause));
      if (!asked) return asked.error();
      code = std::move(asked.value());
    } else {
      (void)sleepUnlessInterrupted(kPollPause);  // the next request reports it
    }
    // An empty line counts as no code and leads to an ordinary poll.
    if (code && !code->empty()) {
      advanced = advance(flow, at, "Answer", *code);
      wipeString(*code);
    } else {
      advanced = advance(flow, at, "Poll", {});
    }
    if (!advanced || !advanced.value().success ||
        !equalIgnoringAsciiCase(advanced.value().summary, "OobPending"))
      return advanced;
    // Checked after the request, so an approval given during the last pause is still taken.
    if (std::chrono::steady_clock::now() >= until)
      return logonError(strprintf("Logon failed: \"%s\" was not approved within %lld seconds",
                                  at.label.c_str(), approvalSeconds(flow)),
                        "run the command again and approve the request sooner, or type the code it "
                        "offers; the timeout setting allows ten times its value");
  }
}

}  // namespace morvath::cyberark

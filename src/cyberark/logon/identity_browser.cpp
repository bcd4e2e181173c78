/*
 * Hands the logon over to a browser and polls until Identity reports how it ended. It needs a
 * notice callback, since the user must be shown the address to open. The answer it returns on
 * success is the one the caller takes the token from.
 */
#include "core/ascii.hpp"
#include "core/interruption.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/logon/identity_steps.hpp"

namespace morvath::cyberark {

Result<IdentityAnswer> browserLogon(const Flow& flow, const IdentityAnswer& step) {
  if (!flow.dialog.notice)
    return logonError(
        "Logon failed: " + flow.user + " logs on in a browser, and there is no terminal to say where",
        "run the command on a terminal");
  flow.dialog.notice("Open this address in a browser and log on there: " + terminalSafe(step.redirectUrl));
  // These polls name the browser logon's own session, idpSessionId, not the sessionId used for
  // challenges. The body stays the same from poll to poll.
  const std::string body = jsonObject({{"SessionId", step.idpSessionId}});
  for (const auto until = approvalDeadline(flow);;) {
    (void)sleepUnlessInterrupted(kPollPause);  // the next request reports it
    Result<IdentityAnswer> status = postStep(flow, kOobStatusPath, body);
    if (!status) return status.error();
    IdentityAnswer& polled = status.value();
    // Tested before the success flag, so a state of Success ends the wait whatever that flag says.
    if (equalIgnoringAsciiCase(polled.state, "Success")) return status;
    // A successful answer with an empty state counts as still pending; a state other than Pending
    // ends the logon.
    if (!polled.success || (!polled.state.empty() && !equalIgnoringAsciiCase(polled.state, "Pending")))
      return withRequest(
          logonError(strprintf("Logon failed: the browser logon of %s did not succeed%s", flow.user.c_str(),
                               polled.message.empty() ? "" : (": " + terminalSafe(polled.message)).c_str()),
                     "run the command again and complete the logon in the browser"),
          flow.base + std::string(kOobStatusPath), 200);
    // The time is checked after the poll, so a logon completed during the last pause still counts.
    if (std::chrono::steady_clock::now() >= until)
      return logonError(strprintf("Logon failed: the browser logon did not complete within %lld seconds",
                                  approvalSeconds(flow)),
                        "run the command again and complete the logon in the browser sooner; the timeout "
                        "setting allows ten times its value");
  }
}

}  // namespace morvath::cyberark

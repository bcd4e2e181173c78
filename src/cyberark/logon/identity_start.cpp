/*
 * Opens the logon at Identity and follows it to the pod that serves the tenant. The same start
 * body is posted again at each new host, and flow.base is changed along the way, so later steps
 * use the final host.
 */
#include <strings.h>

#include "core/ascii.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/logon/identity_address.hpp"
#include "cyberark/logon/identity_steps.hpp"

namespace morvath::cyberark {
namespace {

// Pod redirects followed before the start is given up.
constexpr int kMostRedirects = 2;

}  // namespace

Result<IdentityAnswer> start(Flow& flow) {
  // Sends the user name as set; flow.user has been through terminalSafe and is meant for messages.
  const std::string startBody = jsonObject({{"User", flow.settings.user}, {"Version", "1.0"}});
  Result<IdentityAnswer> started = postStep(flow, kStartPath, startBody);
  for (int redirects = 0; started && started.value().success && !started.value().podFqdn.empty();
       ++redirects) {
    const auto pod = httpsAddress("https://" + started.value().podFqdn);
    // With a limit of 2, the first two redirects are followed and a third is an error. The pod
    // name must also form a valid https address.
    if (!pod || redirects == kMostRedirects)
      return withRequest(logonError("Logon failed: Identity sent the logon to an unusable address",
                                    "give your tenant's own address in the identityurl setting"),
                         flow.base + std::string(kStartPath), 200);
    flow.base = *pod;
    started = postStep(flow, kStartPath, startBody);
  }
  if (!started) return started.error();
  if (!started.value().success) {
    const IdentityAnswer& step = started.value();
    return withRequest(
        logonError(strprintf("Identity does not let %s log on: %s", flow.user.c_str(),
                             step.message.empty() ? "no reason given" : terminalSafe(step.message).c_str()),
                   "check the username setting: your CyberArk Identity login name, often name@company"),
        flow.base + std::string(kStartPath), 200);
  }
  return started;
}

}  // namespace morvath::cyberark

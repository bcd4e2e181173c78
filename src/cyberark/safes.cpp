#include "cyberark/safes.hpp"

#include "core/console.hpp"
#include "core/log.hpp"
#include "core/strprintf.hpp"
#include "cyberark/accounts.hpp"

namespace morvath::cyberark {

PasswordSafes GetSafes(const AuthToken& token) {
  const std::string base = token.Server + "/PasswordVault/api/Safes";
  std::string url = base;
  PasswordSafes safes;
  bool first = true;
  for (;;) {
    const Response response = AuthenticatedGet(token, url);
    if (!response.error.empty()) logFatal(response.error);
    PasswordSafes page;
    decodeBody(response.body, page);  // a body that is not JSON is an empty list
    if (!page.Errorcode.empty()) {
      out(page.Errorcode + "\n" + page.Errormessage + "\n" + url + "\n");
      logFatal("Host error occured.");
    }
    const std::string next = page.Nextlink;
    if (first) {
      safes = std::move(page);
      first = false;
    } else {
      safes.Safes.insert(safes.Safes.end(), std::make_move_iterator(page.Safes.begin()),
                         std::make_move_iterator(page.Safes.end()));
    }
    // Vaults of version 12 and later answer in pages of 25.
    if (next.empty()) break;
    const auto paging = pagingText(next);
    if (!paging) {
      logLine(strprintf("nextLink without an offset, paging ends here: %s", next.c_str()));
      break;
    }
    url = base + "?" + std::string(*paging);
  }
  return safes;
}

}  // namespace morvath::cyberark

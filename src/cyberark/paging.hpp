#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/console.hpp"
#include "core/log.hpp"
#include "core/strprintf.hpp"
#include "cyberark/accounts.hpp"
#include "cyberark/requests.hpp"

namespace morvath::cyberark {

// Gets `url` and every page its nextLink leads to, the next address being
// nextPage(the link's paging text), and hands each decoded page to `take` in
// order. A failed request or an answer with an ErrorCode ends the process; a
// nextLink without an offset ends the paging with a log line.
template <class Page, class NextPage, class Take>
void getEveryPage(const AuthToken& token, std::string url, NextPage nextPage, Take take) {
  for (;;) {
    const Response response = authenticatedGet(token, url);
    if (!response.error.empty()) logFatal(response.error);
    Page page;
    decodeBody(response.body, page);  // a body that is not JSON is an empty page
    if (!page.errorCode.empty()) {
      out(page.errorCode + "\n" + page.errorMessage + "\n" + url + "\n");
      logFatal("Host error occured.");
    }
    const std::string next = page.nextLink;
    take(std::move(page));
    if (next.empty()) return;
    const auto paging = pagingText(next);
    if (!paging) {
      logLine(strprintf("nextLink without an offset, paging ends here: %s", next.c_str()));
      return;
    }
    url = nextPage(*paging);
  }
}

}  // namespace morvath::cyberark

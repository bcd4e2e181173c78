#pragma once

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/console.hpp"
#include "core/log.hpp"
#include "core/strprintf.hpp"
#include "cyberark/accounts.hpp"
#include "cyberark/answer.hpp"
#include "cyberark/requests.hpp"

namespace morvath::cyberark {

// Gets `url` and every page its nextLink leads to, the next address being
// nextPage(the link's paging text), and hands each decoded page to `take` in
// order. Every page must be a success answer holding a JSON object with one of
// `listKeys` as an array; anything else, a failed request, a nextLink that
// cannot be followed (no offset, another scheme or host, a page already
// fetched) ends the process before anything is kept.
template <class Page, class NextPage, class Take>
void getEveryPage(const AuthToken& token, std::string url, std::initializer_list<std::string_view> listKeys,
                  NextPage nextPage, Take take) {
  std::set<std::string> fetched;
  for (;;) {
    fetched.insert(url);
    const Response response = authenticatedGet(token, url);
    if (!response.error.empty()) logFatal(response.error);
    Page page;
    const bool decoded = decodeBody(response.body, page);
    if (!page.errorCode.empty()) {
      out(page.errorCode + "\n" + page.errorMessage + "\n" + url + "\n");
      logFatal("Host error occured.");
    }
    if (!isSuccess(response.status) || !decoded || !hasArrayMember(response.body, listKeys))
      logFatal(
          describe(answerError(HttpMethod::Get, url, {response.status, response.body}, "a listing page")));
    const std::string next = page.nextLink;
    take(std::move(page));
    if (next.empty()) return;
    const auto paging = pagingText(next);
    // A link to another host would carry the token there.
    const bool elsewhere = next.find("://") != std::string::npos && !next.starts_with(token.server + "/");
    if (!paging || elsewhere) logFatal("the vault's nextLink cannot be followed: " + next);
    url = nextPage(*paging);
    if (fetched.count(url) != 0) logFatal("the vault's nextLink names a page already fetched: " + next);
  }
}

}  // namespace morvath::cyberark

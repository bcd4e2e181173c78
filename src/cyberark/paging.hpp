#pragma once

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>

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
// fetched) is an error, after which the caller must keep nothing it took.
template <class Page, class NextPage, class Take>
Result<void> getEveryPage(const AuthToken& token, std::string url,
                          std::initializer_list<std::string_view> listKeys, NextPage nextPage, Take take) {
  std::set<std::string> fetched;
  const auto refuse = [](std::string text) {
    return Error{.kind = Error::Kind::Answer, .summary = std::move(text)};
  };
  for (;;) {
    fetched.insert(url);
    auto response = sendGet(token, url);
    if (!response) return response.error();
    const Answer& answer = response.value();
    Page page;
    const bool decoded = decodeBody(answer.body, page);
    if (!page.errorCode.empty()) {
      Error error = refuse("Host error occured.");
      error.shown = {page.errorCode, page.errorMessage, url};
      return error;
    }
    if (!isSuccess(answer.status) || !decoded || !hasArrayMember(answer.body, listKeys))
      return answerError(HttpMethod::Get, url, answer, "a listing page");
    const std::string next = page.nextLink;
    take(std::move(page));
    if (next.empty()) return {};
    const auto paging = pagingText(next);
    // A link to another host would carry the token there.
    const bool elsewhere = next.find("://") != std::string::npos && !next.starts_with(token.server + "/");
    if (!paging || elsewhere) return refuse("the vault's nextLink cannot be followed: " + next);
    url = nextPage(*paging);
    if (fetched.count(url) != 0) return refuse("the vault's nextLink names a page already fetched: " + next);
  }
}

}  // namespace morvath::cyberark

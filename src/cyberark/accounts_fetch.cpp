#include <unistd.h>

#include "cache/cache.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "cyberark/accounts.hpp"

namespace morvath::cyberark {
namespace {

// "fetched N of M accounts" on standard error while pages arrive, only when it
// is a terminal, erased when the listing is complete.
class Progress {
 public:
  Progress() : shown_(::isatty(STDERR_FILENO) == 1) {}
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() {
    if (shown_ && width_ > 0) {
      const std::string blank = "\r" + std::string(width_, ' ') + "\r";
      std::fputs(blank.c_str(), stderr);
      std::fflush(stderr);
    }
  }
  void update(std::size_t fetched, std::int64_t count) {
    if (!shown_) return;
    const std::string text =
        strprintf("\rfetched %zu of %lld accounts", fetched, static_cast<long long>(count));
    width_ = std::max(width_, text.size() - 1);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
  }

 private:
  bool shown_;
  std::size_t width_ = 0;
};

bool cacheServes() { return cache::VerifyCache("accounts") && !settings::getBool("nocache"); }

}  // namespace

std::optional<std::string_view> pagingText(std::string_view nextLink) {
  const auto at = nextLink.rfind("offset");
  if (at == std::string_view::npos) return std::nullopt;
  return nextLink.substr(at);
}

AccountListing GetAccounts(const AuthToken& token, std::optional<std::string_view> offset) {
  AccountListing listing;
  if (cacheServes()) {
    ReadAccountsCache(listing.accounts);
    listing.map = mapAccounts(listing.accounts);
    return listing;
  }

  const std::string base = token.Server + "/PasswordVault/api/Accounts?";
  std::string url = base + std::string(offset.value_or(""));
  Progress progress;
  bool first = true;
  for (;;) {
    const Response response = AuthenticatedGet(token, url);
    if (!response.error.empty()) logFatal(response.error);
    PasswordVaultAccounts page;
    decodeBody(response.body, page);  // a body that is not JSON is an empty page
    if (!page.Errorcode.empty()) {
      out(page.Errorcode + "\n" + page.Errormessage + "\n" + url + "\n");
      logFatal("Host error occured.");
    }
    const std::string next = page.Nextlink;
    if (first) {
      // The list keeps the first page's count and nextLink.
      listing.accounts = std::move(page);
      first = false;
    } else {
      auto& all = listing.accounts.PV;
      all.insert(all.end(), std::make_move_iterator(page.PV.begin()), std::make_move_iterator(page.PV.end()));
    }
    progress.update(listing.accounts.PV.size(), listing.accounts.Count);
    if (next.empty()) break;
    const auto paging = pagingText(next);
    if (!paging) {
      logLine(strprintf("nextLink without an offset, paging ends here: %s", next.c_str()));
      break;
    }
    url = base + std::string(*paging);
  }

  if (offset) return listing;
  listing.map = mapAccounts(listing.accounts);
  WriteAccountMapCache(*listing.map);
  WriteAccountsCache(listing.accounts);
  return listing;
}

}  // namespace morvath::cyberark

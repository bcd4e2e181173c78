// Times a full fetch of the account listing from a vault (the stand-in vault
// in bench/accounts.sh) in pages of a given size, over the one reused
// connection of a run (bench_vault_requests prices a new session).
//
//   bench_accounts_fetch <vault-url> <cacert> <user> <page-size>...   (password in PASSWORD)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cmd/exit_request.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "cyberark/accounts.hpp"
#include "cyberark/requests.hpp"
#include "support/vault/vault_client.hpp"

using namespace morvath;
using namespace morvath::cyberark;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int run(int argc, char** argv) {
  if (argc < 5 || std::getenv("PASSWORD") == nullptr) {
    std::fprintf(stderr, "usage: %s <vault-url> <cacert> <user> <page-size>... (password in PASSWORD)\n",
                 argv[0]);
    return 2;
  }
  settings::setFlagValue("cyberarkurl", argv[1]);
  settings::setFlagValue("cacert", argv[2]);
  settings::setFlagValue("nocache", "true");
  const AuthToken token = logOnFromSettings(argv[3], std::getenv("PASSWORD"));
  for (int i = 4; i < argc; ++i) {
    const int limit = std::atoi(argv[i]);
    auto start = std::chrono::steady_clock::now();
    const auto listing = getAccounts(token, strprintf("offset=0&limit=%d", limit));
    const double reused = secondsSince(start);
    if (!listing) {
      std::fprintf(stderr, "%s\n", describe(listing.error()).c_str());
      return 1;
    }
    const std::size_t records = listing.value().accounts.records.size();
    const double pages = static_cast<double>((records + limit - 1) / limit);
    std::printf("pages of %4d: %zu records in %.0f requests, %.2f s, %.0f requests/s\n", limit, records,
                pages, reused, pages / reused);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const ExitRequest& request) {
    return request.status;
  }
}

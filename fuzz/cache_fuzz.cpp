// Arbitrary bytes as the accounts cache file: the envelope reader and the
// strict reading of the cached list must return records or an error, never
// crash. Records read back are written and read again unchanged, since every
// later command trusts that round trip.
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cache/cache.hpp"
#include "cyberark/accounts.hpp"

using morvath::cyberark::PasswordVaultAccounts;

namespace {

std::string decode(std::string_view text, PasswordVaultAccounts& accounts) {
  const simdjson::padded_string padded(text);
  return morvath::cache::decodeCacheText(
      padded, padded.size() + simdjson::SIMDJSON_PADDING,
      [&](morvath::json::value& value) { return morvath::cyberark::readCachedAccounts(value, accounts); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PasswordVaultAccounts accounts;
  if (!decode({reinterpret_cast<const char*>(data), size}, accounts).empty()) return 0;
  std::string again = R"({"CacheTime":"x","CacheObj":)";
  morvath::cyberark::appendJson(again, accounts);
  again += '}';
  PasswordVaultAccounts reread;
  if (!decode(again, reread).empty() || !(reread == accounts)) std::abort();
  return 0;
}

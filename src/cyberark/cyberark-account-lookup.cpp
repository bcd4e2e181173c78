/*
 * Looks up a single account record by its vault id. The id is checked first, then a valid cache is
 * searched unless caching is off, and only then is the vault asked. The result is a list of one
 * record with Count 1, or an empty list when the vault's answer does not decode to an account.
 */
#include <simdjson.h>

#include "cache/cache.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "cyberark/cyberark-accounts-update.hpp"
#include "cyberark/url.hpp"

namespace morvath::cyberark {
namespace {

bool digitRun(std::string_view text) {
  if (text.empty() || text.size() > 4) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The vault's answer for one record; nullopt for a body that is not one JSON
// object or that carries a vault error.
std::optional<PasswordVaultAccount> decodeFoundAccount(std::string_view body) {
  simdjson::ondemand::parser parser;
  const simdjson::padded_string padded(body);
  simdjson::ondemand::document document;
  json::value value;
  simdjson::ondemand::json_type type;
  if (parser.iterate(padded).get(document) != simdjson::SUCCESS ||
      document.get_value().get(value) != simdjson::SUCCESS || value.type().get(type) != simdjson::SUCCESS ||
      type != simdjson::ondemand::json_type::object)
    return std::nullopt;
  PasswordVaultAccount account;
  if (!decodeJson(value, account).empty() || !account.Errorcode.empty()) return std::nullopt;
  return account;
}

}  // namespace

// Each side of the first underscore needs one to four digits: "12_345" passes, while "_5",
// "12345_6" and "12_3_4" fail, the last because "3_4" is not all digits.
bool validAccountId(std::string_view id) {
  const auto underscore = id.find('_');
  return underscore != std::string_view::npos && digitRun(id.substr(0, underscore)) &&
         digitRun(id.substr(underscore + 1));
}

PasswordVaultAccounts GetAccount(const AuthToken& token, std::string_view id) {
  if (!validAccountId(id)) {
    // The precision is needed because a string_view need not end in a NUL.
    logFatal(strprintf("Account ID is not in the correct format d_d: [ %.*s ] ", static_cast<int>(id.size()),
                       id.data()));
  }
  PasswordVaultAccounts found;
  if (cache::VerifyCache("accounts") && !settings::getBool("nocache")) {
    PasswordVaultAccounts cached;
    ReadAccountsCache(cached);
    for (auto& account : cached.PV) {
      if (account.ID != id) continue;
      // Moving is fine here: cached is a local copy, and the loop returns before touching the
      // record again.
      found.PV.push_back(std::move(account));
      found.Count = 1;
      return found;
    }
  }
  // Not served by the cache: ask the vault for that one record.
  const std::string url = accountUrl(token, id);
  const Response response = AuthenticatedGet(token, url);
  if (!response.error.empty()) logFatal(response.error);
  if (auto account = decodeFoundAccount(response.body)) {
    found.PV.push_back(std::move(*account));
    found.Count = 1;
  }
  return found;
}

}  // namespace morvath::cyberark

#include <simdjson.h>

#include "cache/cache.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "cyberark/account_id.hpp"
#include "cyberark/account_update.hpp"
#include "cyberark/url.hpp"

namespace morvath::cyberark {
namespace {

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
  if (!readRecord(value, account).empty() || !account.errorCode.empty()) return std::nullopt;
  return account;
}

}  // namespace

PasswordVaultAccounts getAccount(const AuthToken& token, std::string_view id) {
  if (!isAccountId(id, kLookupIdDigits)) {
    logFatal(strprintf("Account ID is not in the correct format d_d: [ %.*s ] ", static_cast<int>(id.size()),
                       id.data()));
  }
  PasswordVaultAccounts found;
  if (cache::cacheIsFresh("accounts") && !settings::getBool("nocache")) {
    PasswordVaultAccounts cached;
    readAccountsCache(cached);
    for (auto& account : cached.records) {
      if (account.id != id) continue;
      found.records.push_back(std::move(account));
      found.count = 1;
      return found;
    }
  }
  // Not served by the cache: ask the vault for that one record.
  const std::string url = accountUrl(token, id);
  const Response response = authenticatedGet(token, url);
  if (!response.error.empty()) logFatal(response.error);
  if (auto account = decodeFoundAccount(response.body)) {
    found.records.push_back(std::move(*account));
    found.count = 1;
  }
  return found;
}

}  // namespace morvath::cyberark

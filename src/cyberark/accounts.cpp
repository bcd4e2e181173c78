#include "cyberark/accounts.hpp"

#include "cache/cache.hpp"
#include "core/strprintf.hpp"

namespace morvath::cyberark {

AccountMap groupByAccountNumber(const PasswordVaultAccounts& accounts, std::vector<std::string>& leftOut) {
  AccountMap map;
  for (const auto& account : accounts.records) {
    auto& group = map[account.platformAccount.awsAccountId];
    if (group.size() < kMaxGroupSize) {
      group.push_back(&account);
      continue;
    }
    leftOut.push_back(formatAccount(account));
  }
  return map;
}

std::string readCachedAccounts(json::value& value, PasswordVaultAccounts& accounts) {
  simdjson::ondemand::json_type type;
  if (auto error = value.type().get(type)) return simdjson::error_message(error);
  if (type != simdjson::ondemand::json_type::object) return "the cached value is not an account list";
  // The lenient reader leaves a list that is not an array as it was: this
  // stand-in survives only then. Read leniently, such a file would be served
  // as an empty vault.
  accounts.records.assign(1, PasswordVaultAccount{});
  accounts.records.front().id.assign(1, '\xff');  // no JSON string decodes to this
  if (auto error = readRecord(value, accounts); !error.empty()) return error;
  if (accounts.records.size() == 1 && accounts.records.front().id == "\xff")
    return "the cached account list has no value array";
  // Every record is addressed by its id.
  for (std::size_t i = 0; i < accounts.records.size(); ++i) {
    if (accounts.records[i].id.empty()) return strprintf("cached record %zu has no id text", i + 1);
  }
  return {};
}

Result<void> readAccountsCache(const cache::CacheSettings& settings, PasswordVaultAccounts& accounts) {
  return cache::readCache(settings, "accounts",
                          [&](json::value& value) { return readCachedAccounts(value, accounts); });
}

Result<void> writeAccountsCache(const cache::CacheSettings& settings, const PasswordVaultAccounts& accounts) {
  return cache::writeCache(settings, "accounts", [&](std::string& out) {
    appendJson(out, accounts);
    return true;
  });
}

Result<void> writeAccountMapCache(const cache::CacheSettings& settings, const AccountMap& map) {
  return cache::writeCache(settings, "acctmap", [&](std::string& out) {
    appendJson(out, map);
    return true;
  });
}

}  // namespace morvath::cyberark

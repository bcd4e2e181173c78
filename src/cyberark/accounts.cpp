#include "cyberark/accounts.hpp"

#include "cache/cache.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"

namespace morvath::cyberark {

AccountMap groupByAccountNumber(const PasswordVaultAccounts& accounts) {
  AccountMap map;
  std::vector<std::string> leftOut;
  const bool quiet = settings::getBool("quiet");
  for (const auto& account : accounts.records) {
    auto& group = map[account.platformAccount.awsAccountId];
    if (group.size() < kMaxGroupSize) {
      group.push_back(&account);
      continue;
    }
    leftOut.push_back(quiet ? std::string() : formatAccount(account));
  }
  reportLeftOut(leftOut);
  return map;
}

void reportLeftOut(std::span<const std::string> records) {
  if (records.empty() || settings::getBool("quiet")) return;
  for (const auto& record : records) {
    logLine("Error building paired accounts. Account referenced more than 2 times.");
    logLine(record);
    logLine("Continuing.  Future intervention required");
  }
  outf("Future interventions required < %d >", static_cast<int>(records.size()));
}

void readAccountsCache(PasswordVaultAccounts& accounts) {
  cache::readCache("accounts", [&](json::value& value) -> std::string {
    simdjson::ondemand::json_type type;
    if (auto error = value.type().get(type)) return simdjson::error_message(error);
    if (type == simdjson::ondemand::json_type::null) return {};
    if (type != simdjson::ondemand::json_type::object) return "the cached value is not an account list";
    return readRecord(value, accounts);
  });
}

void writeAccountsCache(const PasswordVaultAccounts& accounts) {
  cache::writeCache("accounts", [&](std::string& out) {
    appendJson(out, accounts);
    return true;
  });
}

void writeAccountMapCache(const AccountMap& map) {
  cache::writeCache("acctmap", [&](std::string& out) {
    appendJson(out, map);
    return true;
  });
}

}  // namespace morvath::cyberark

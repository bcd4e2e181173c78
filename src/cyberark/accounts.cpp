#include "cyberark/accounts.hpp"

#include "cache/cache.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"

namespace morvath::cyberark {

AccountMap groupByAccountNumber(const PasswordVaultAccounts& accounts) {
  AccountMap map;
  int leftOut = 0;
  const bool quiet = settings::getBool("quiet");
  for (const auto& account : accounts.records) {
    auto& group = map[account.platformAccount.awsAccountId];
    if (group.size() < kMaxGroupSize) {
      group.push_back(&account);
      continue;
    }
    ++leftOut;
    if (!quiet) {
      logLine("Error building paired accounts. Account referenced more than 2 times.");
      logLine(formatAccount(account));
      logLine("Continuing.  Future intervention required");
    }
  }
  if (leftOut > 0 && !quiet) outf("Future interventions required < %d >", leftOut);
  return map;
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

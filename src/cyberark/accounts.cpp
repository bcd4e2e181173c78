#include "cyberark/accounts.hpp"

#include "cache/cache.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"

namespace morvath::cyberark {

AccountMap mapAccounts(const PasswordVaultAccounts& accounts) {
  AccountMap map;
  int leftOut = 0;
  const bool quiet = settings::getBool("quiet");
  for (const auto& account : accounts.PV) {
    auto& group = map[account.Platformaccount.AWSAccountId];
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

std::string formatAccount(const PasswordVaultAccount& a) {
  return strprintf(
      "{%s %s %s %s %s %s %s {%s %s} {%s %d} %d %s %s}", a.ID.c_str(), a.Name.c_str(), a.Address.c_str(),
      a.Username.c_str(), a.Platformid.c_str(), a.Safename.c_str(), a.Secrettype.c_str(),
      a.Platformaccount.AWSAccountId.c_str(), a.Platformaccount.Accountname.c_str(),
      a.Secretmanagement.AutomaticManagement ? "true" : "false", a.Secretmanagement.LastModifiedTime,
      a.Createdtime, a.Errorcode.c_str(), a.Errormessage.c_str());
}

void ReadAccountsCache(PasswordVaultAccounts& accounts) {
  cache::ReadCache("accounts", [&](json::value& value) -> std::string {
    simdjson::ondemand::json_type type;
    if (auto error = value.type().get(type)) return simdjson::error_message(error);
    if (type == simdjson::ondemand::json_type::null) return {};
    if (type != simdjson::ondemand::json_type::object) return "the cached value is not an account list";
    return decodeJson(value, accounts);
  });
}

void WriteAccountsCache(const PasswordVaultAccounts& accounts) {
  cache::WriteCache("accounts", [&](std::string& out) {
    appendJson(out, accounts);
    return true;
  });
}

void WriteAccountMapCache(const AccountMap& map) {
  cache::WriteCache("acctmap", [&](std::string& out) {
    appendJson(out, map);
    return true;
  });
}

}  // namespace morvath::cyberark

#include "support/vault_record.hpp"

namespace morvath::test {

nlohmann::json vaultRecordJson(const VaultRecord& record) {
  const std::string platform = !record.platform.empty() ? record.platform
                               : record.mfa             ? "Halvorn-AWS-MFA"
                                                        : "Halvorn-AWSWebConsole";
  nlohmann::json json = {
      {"id", record.id},
      {"name", record.name},
      {"address", "console.aws.amazon.com"},
      {"userName", record.user},
      {"platformId", platform},
      {"safeName", record.mfa ? "AWS-Root-S" : "AWS-Root"},
      {"secretType", "password"},
      {"platformAccountProperties", {{"AWSAccountId", record.number}, {"AccountName", record.accountName}}},
      {"secretManagement", {{"automaticManagementEnabled", record.managed}, {"lastModifiedTime", 0}}},
      {"createdTime", 0}};
  if (record.secret) json["secret"] = *record.secret;
  return json;
}

std::string onePairVaultData(const std::string& number) {
  using nlohmann::json;
  return json{
      {"accounts", json::array({vaultRecordJson({.id = "30_1", .number = number, .secret = "Old-Pw-1"}),
                                vaultRecordJson({.id = "30_2", .number = number, .mfa = true})})},
      {"safes", json::array({{{"SafeName", "AWS-Root"}}, {{"SafeName", "AWS-Root-S"}}})}}
      .dump();
}

namespace members {

std::string number(int n) { return std::to_string(100000000000LL + n); }

std::string virtualMfa(int n) { return "arn:aws:iam::" + number(n) + ":mfa/root-account-mfa-device"; }

nlohmann::json pair(int n) {
  nlohmann::json records = nlohmann::json::array();
  for (bool mfa : {false, true}) {
    records.push_back(vaultRecordJson(
        {.id = std::to_string(n) + (mfa ? "_2" : "_1"),
         .number = number(n),
         .mfa = mfa,
         .name = "Member " + std::to_string(n),
         .user = "root@" + std::to_string(n) + ".example",
         .secret = mfa ? std::optional<std::string>("JBSWY3DPEHPK3PXP") : std::optional<std::string>()}));
  }
  return records;
}

}  // namespace members

VaultSimOptions passwordRecordVault(const std::string& number, std::string passcode,
                                    std::vector<std::string> args) {
  using nlohmann::json;
  VaultSimOptions options;
  options.dataJson =
      json{{"accounts",
            json::array({vaultRecordJson({.id = "30_1", .number = number, .secret = "Old-Pw-1"})})},
           {"safes", json::array({{{"SafeName", "AWS-Root"}}})}}
          .dump();
  options.extraArgs = std::move(args);
  options.passcode = std::move(passcode);
  return options;
}

}  // namespace morvath::test

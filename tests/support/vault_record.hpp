#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace morvath::test {

// One account record as the stand-in vault's data file holds it: by default
// an AWS root password record; `mfa` makes it the account's MFA record.
struct VaultRecord {
  std::string id{};
  std::string number = "123456789012";  // AWSAccountId
  bool mfa = false;
  std::string name = "Prod";
  std::string user = "root@prod.example";
  std::string accountName = "Prod";
  std::optional<std::string> secret{};  // left out of the record when absent
  bool managed = true;                // automaticManagementEnabled
  std::string platform{};               // empty: the password or MFA platform, as `mfa` says
};

nlohmann::json vaultRecordJson(const VaultRecord& record);

}  // namespace morvath::test

#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/vaultsim.hpp"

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
  bool managed = true;                  // automaticManagementEnabled
  std::string platform{};               // empty: the password or MFA platform, as `mfa` says
};

nlohmann::json vaultRecordJson(const VaultRecord& record);

// The data of a vault holding one AWS account's pair, 30_1 (password
// "Old-Pw-1") and 30_2, in the safes AWS-Root and AWS-Root-S.
std::string onePairVaultData(const std::string& number);

// Member account `n` of the end-to-end tests' Organizations: its number, as
// awssim --generate numbers them (100000000000 + n), its virtual MFA device,
// and its vault pair, n_1 and n_2 (with an MFA secret), named "Member n",
// for the root user root@n.example.
namespace members {
std::string number(int n);
std::string virtualMfa(int n);
nlohmann::json pair(int n);
}  // namespace members

// A stand-in vault holding one AWS account's password record only, 30_1
// (password "Old-Pw-1") in the safe AWS-Root, that takes `passcode` for the
// RADIUS and Identity challenges; `args` go to the stand-in as they are.
VaultSimOptions passwordRecordVault(const std::string& number, std::string passcode,
                                    std::vector<std::string> args = {});

}  // namespace morvath::test

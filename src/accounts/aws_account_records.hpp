#pragma once

#include <string>
#include <vector>

#include "accounts/platforms.hpp"
#include "core/result.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/accounts.hpp"

// The vault records of one AWS account: a password record and MFA records.
// The vault holds one of each today, but AWS lets a root user have up to
// eight MFA devices, so nothing here assumes a pair of exactly two.
namespace morvath::accounts {

inline bool isPasswordRecord(const cyberark::PasswordVaultAccount& record) {
  return record.platformId == kPasswordPlatform;
}
inline bool isMfaRecord(const cyberark::PasswordVaultAccount& record) {
  return record.platformId == kMfaPlatform;
}

// `Held` is a record (owned: what a command found or made) or a pointer to one
// (a view into a whole listing, with no copies).
template <class Held>
struct BasicAwsAccountRecords {
  std::string accountNumber;
  std::vector<Held> all;  // in list order

  static const cyberark::PasswordVaultAccount& record(const Held& held) {
    if constexpr (std::is_pointer_v<Held>) {
      return *held;
    } else {
      return held;
    }
  }
  // The first password record; nullptr when there is none.
  const cyberark::PasswordVaultAccount* password() const {
    for (const Held& held : all)
      if (isPasswordRecord(record(held))) return &record(held);
    return nullptr;
  }
  std::vector<const cyberark::PasswordVaultAccount*> mfa() const {
    std::vector<const cyberark::PasswordVaultAccount*> found;
    for (const Held& held : all)
      if (isMfaRecord(record(held))) found.push_back(&record(held));
    return found;
  }
  // The password record first, then the MFA records: the order in which a
  // pair's records are changed and named.
  std::vector<const cyberark::PasswordVaultAccount*> passwordThenMfa() const {
    std::vector<const cyberark::PasswordVaultAccount*> order = mfa();
    if (const auto* first = password()) order.insert(order.begin(), first);
    return order;
  }
  bool empty() const { return all.empty(); }
  // One password record and one MFA record, nothing else.
  bool isStandardPair() const { return all.size() == 2 && password() != nullptr && mfa().size() == 1; }
  // A password record alone: what an interrupted or refused creation leaves.
  bool halfMade() const { return all.size() == 1 && password() != nullptr; }
};

using AwsAccountRecords = BasicAwsAccountRecords<cyberark::PasswordVaultAccount>;
using AwsAccountRecordsView = BasicAwsAccountRecords<const cyberark::PasswordVaultAccount*>;

AwsAccountRecordsView recordsOf(std::string_view accountNumber, const cyberark::AccountGroup& group);

// The records a search matched, when they are those of one AWS account: one
// or two records, all of one account number. Otherwise an error of kind Input.
Result<AwsAccountRecords> oneAccount(const cyberark::PasswordVaultAccounts& matches);

// The record that takes an MFA secret: nullptr when there is no MFA record
// yet (the missing half is to be made). Several MFA records are an error of
// kind Input: which one is meant is the operator's choice, never ours.
template <class Held>
Result<const cyberark::PasswordVaultAccount*> mfaSecretHolder(const BasicAwsAccountRecords<Held>& records) {
  const auto found = records.mfa();
  if (found.size() <= 1) return found.empty() ? nullptr : found.front();
  return errorOf(Error::Kind::Input, std::to_string(found.size()) + " MFA records of AWS account " +
                                         terminalSafe(records.accountNumber) + " matched: choose one");
}

// The password records among `matches`, in list order.
std::vector<const cyberark::PasswordVaultAccount*> passwordRecords(
    const cyberark::PasswordVaultAccounts& matches);

}  // namespace morvath::accounts

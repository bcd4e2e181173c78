#include "sealing/vault_mark.hpp"

#include <optional>

#include "cyberark/account_update.hpp"
#include "cyberark/accounts.hpp"
#include "seal/seal_mark.hpp"

namespace morvath::sealing {

seal::VaultMarkResult markPairSealed(const cyberark::AuthToken& token,
                                     cyberark::PasswordVaultAccounts& records, std::string_view accountNumber,
                                     std::string_view date) {
  seal::VaultMarkResult result;
  result.sealed = std::string(date);
  for (auto& record : records.records) {
    if (record.platformAccount.awsAccountId != accountNumber) continue;
    const std::string& held = record.platformAccount.rootSealed;
    const auto operations =
        seal::markOperations(held.empty() ? std::nullopt : std::optional<std::string>(held), date);
    result.ids.push_back(record.id);
    if (operations.empty()) continue;
    std::vector<cyberark::PasswordSafeOperation> sent;
    for (const auto& operation : operations) sent.push_back({operation.op, operation.path, operation.value});
    auto answered = cyberark::patchAccount(token, record.id, sent);
    if (!answered && answered.error().outcomeUnknown) {
      // No answer (a connection the vault closed while the run was at AWS):
      // the record, read back, tells whether it took the mark; a mark is
      // the same however often it is set, so it is sent again only when not.
      auto now = cyberark::getAccount(token, record.id);
      if (now && now.value().records.size() == 1) {
        const std::string& back = now.value().records.front().platformAccount.rootSealed;
        answered = seal::markHolds(back.empty() ? std::nullopt : std::optional<std::string>(back), date)
                       ? Result<cyberark::PasswordVaultAccount>(std::move(now.value().records.front()))
                       : cyberark::patchAccount(token, record.id, sent);
      }
    }
    if (!answered) {
      result.outcome = seal::MarkOutcome::Refused;
      result.errorCode = answered.error().code;
      result.errorMessage = lastLine(answered.error());
      return result;
    }
    const std::string& now = answered.value().platformAccount.rootSealed;
    if (!seal::markHolds(now.empty() ? std::nullopt : std::optional<std::string>(now), date)) {
      result.outcome = seal::MarkOutcome::Refused;
      result.errorMessage =
          "the vault answered record " + record.id + " without the mark RootSealed " + std::string(date);
      return result;
    }
    record = std::move(answered).value();
  }
  result.outcome = result.ids.empty() ? seal::MarkOutcome::None : seal::MarkOutcome::Marked;
  if (result.ids.empty()) result.sealed.clear();
  return result;
}

}  // namespace morvath::sealing

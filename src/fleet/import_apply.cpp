#include "fleet/import_apply.hpp"

#include <algorithm>
#include <string>

#include "accounts/aws_account_records.hpp"
#include "accounts/platforms.hpp"
#include "core/password_generator.hpp"
#include "cyberark/account_create.hpp"
#include "cyberark/account_update.hpp"
#include "cyberark/passwords.hpp"

namespace morvath::fleet {
namespace {

using cyberark::PasswordVaultAccount;

void noteId(fleet::RowResult& result, const std::string& id) {
  if (std::find(result.ids.begin(), result.ids.end(), id) == result.ids.end()) result.ids.push_back(id);
}

void replaceRecord(cyberark::PasswordVaultAccounts& records, const PasswordVaultAccount& record) {
  for (auto& r : records.records) {
    if (r.id == record.id) {
      r = record;
      return;
    }
  }
}

// The row's steps in order; the first failure ends them.
Result<void> applySteps(const cyberark::AuthToken& token, fleet::PlannedRow& planned,
                        cyberark::PasswordVaultAccounts& records, fleet::RowResult& result,
                        const std::function<bool(const fleet::RowResult&)>& begun) {
  const fleet::FleetRow& row = planned.row;
  const cyberark::VaultSettings& vault = token.vault->settings();

  // An update may leave the root e-mail out: the existing pair knows it.
  std::string rootEmail = row.rootEmail;
  accounts::AwsAccountRecords& pair = planned.records;
  for (const auto* record : pair.passwordThenMfa()) {
    if (rootEmail.empty()) rootEmail = record->userName;
    PasswordVaultAccount desired = *record;
    desired.name = row.accountName;
    desired.platformAccount.accountName = row.accountName;
    desired.userName = rootEmail;
    if (cyberark::updateOperations(*record, desired).empty()) continue;
    auto updated = cyberark::updateAccount(token, *record, desired);
    if (!updated) return updated.error();
    noteId(result, record->id);
    replaceRecord(records, updated.value());
  }

  const auto ensure = [&](bool present, const std::string& safe, std::string_view platform) -> Result<void> {
    if (present) return {};
    // Said before the request: a run killed while it is in flight cannot learn
    // the record's id, and a resume must still know the record as this row's.
    if (result.created.empty()) {
      fleet::RowResult soFar = result;
      soFar.outcome = fleet::Outcome::Begun;
      if (!begun(soFar))
        return errorOf(Error::Kind::System, "The results file could not be written: the row was not begun");
    }
    auto made = cyberark::createAccountRecord(token, rootEmail, safe, row.accountNumber, row.accountName,
                                              platform, vault.consoleAddress);
    if (!made) return made.error();
    PasswordVaultAccount& record = made.value();
    // A duplicate the vault made all the same is named by an error code.
    record.errorCode.clear();
    record.errorMessage.clear();
    noteId(result, record.id);
    result.created.push_back(record.id);
    records.records.push_back(record);
    pair.all.push_back(std::move(record));
    return {};
  };
  // The half of a pair that is missing goes beside the half that exists.
  std::string safe = planned.safe;
  if (const auto* password = pair.password()) {
    safe = password->safeName;
  } else if (const auto mfa = pair.mfa(); !mfa.empty()) {
    if (auto beside = accounts::passwordSafeFor(mfa.front()->safeName)) safe = std::move(*beside);
  }
  if (auto made = ensure(pair.password() != nullptr, safe, accounts::kPasswordPlatform); !made) return made;
  if (auto made = ensure(!pair.mfa().empty(), accounts::mfaSafeFor(safe), accounts::kMfaPlatform); !made)
    return made;

  Secret password(row.password.view());
  if (password.empty() && planned.generatePassword) {
    auto generated = generateRootPassword();
    if (!generated) return generated.error();
    password = std::move(generated).value();
  }
  if (!password.empty()) {
    const std::string id = pair.password()->id;
    if (auto stored = cyberark::putPassword(token, id, password); !stored) return stored;
    noteId(result, id);
  }
  if (!planned.mfaSecret.empty()) {
    auto holder = accounts::mfaSecretHolder(pair);
    if (!holder) return holder.error();
    const std::string id = holder.value()->id;
    if (auto stored = cyberark::putPassword(token, id, planned.mfaSecret); !stored) return stored;
    noteId(result, id);
  }
  return {};
}

}  // namespace

AppliedRow applyPlannedRow(const cyberark::AuthToken& token, fleet::PlannedRow& planned,
                           cyberark::PasswordVaultAccounts& records,
                           const std::function<bool(const fleet::RowResult&)>& begun) {
  AppliedRow applied;
  fleet::RowResult& result = applied.result;
  result.row = planned.row.number;
  result.accountNumber = planned.row.accountNumber;
  result.action = fleet::actionName(planned.action);
  for (const auto* record : planned.records.passwordThenMfa()) result.existing.push_back(record->id);
  if (planned.action != fleet::Action::Create && planned.action != fleet::Action::Update) {
    result.outcome = fleet::Outcome::Skipped;
    return applied;
  }
  auto done = applySteps(token, planned, records, result, begun);
  if (done) {
    result.outcome = fleet::Outcome::Done;
    return applied;
  }
  const Error& error = done.error();
  result.outcome = error.outcomeUnknown ? fleet::Outcome::Unknown : fleet::Outcome::Failed;
  result.errorCode = error.code;
  result.errorMessage = error.message.empty() ? lastLine(error) : error.message;
  applied.error = error;
  return applied;
}

}  // namespace morvath::fleet

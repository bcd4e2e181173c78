#include "accounts/recover_target.hpp"

#include "accounts/account_filter.hpp"
#include "accounts/aws_account_records.hpp"
#include "core/ascii.hpp"

namespace morvath::accounts {
namespace {

// A pair, or the password record an interrupted creation left alone (its
// MFA record is made as putmfa makes it).
bool recoverable(std::string_view number, const cyberark::AccountGroup& group) {
  const auto records = recordsOf(number, group);
  return records.empty() || records.isStandardPair() || records.halfMade();
}

}  // namespace

RecoverChoice chooseRecoverTarget(std::string_view search,
                                  const std::vector<aws::OrganizationAccount>& organization,
                                  std::string_view managementAccount, const cyberark::AccountMap& vault) {
  using Verdict = RecoverChoice::Verdict;
  RecoverChoice choice;
  // Candidates by number: the Organization's matches, then the vault's.
  for (const auto& account : organization) {
    if (account.id.find(search) != std::string::npos || account.name.find(search) != std::string::npos)
      choice.candidates.emplace(account.id, account.name);
  }
  for (const auto& [number, group] : vault) {
    if (number.empty()) continue;
    for (const auto* record : group) {
      if (searchMatches(*record, search))
        choice.candidates.emplace(number, record->platformAccount.accountName);
    }
  }
  if (choice.candidates.empty()) return choice;
  if (choice.candidates.size() > 1) {
    choice.verdict = Verdict::Several;
    return choice;
  }
  choice.number = choice.candidates.begin()->first;
  const std::string& number = choice.number;

  const aws::OrganizationAccount* account = nullptr;
  for (const auto& each : organization) {
    if (each.id == number) account = &each;
  }
  if (account == nullptr) {
    choice.verdict = Verdict::NotInOrganization;
    return choice;
  }
  choice.target.account = *account;
  if (number == managementAccount) {
    choice.verdict = Verdict::Management;
    return choice;
  }
  if (account->state != "ACTIVE") {
    choice.verdict = Verdict::NotActive;
    return choice;
  }

  const cyberark::AccountGroup none;
  const auto found = vault.find(number);
  const cyberark::AccountGroup& group = found != vault.end() ? found->second : none;
  choice.records = group.size();
  if (!recoverable(number, group)) {
    choice.verdict = Verdict::UntidyRecords;
    return choice;
  }
  RecoverTarget& target = choice.target;
  target.rootEmail = account->email;
  for (const auto* record : group) target.pair.records.push_back(*record);
  // The vault's root user name is the address the pair was made for; AWS
  // sends the reset link to the one it knows.
  if (!group.empty()) {
    const std::string& stored = group.front()->userName;
    if (target.rootEmail.empty())
      target.rootEmail = stored;
    else if (!equalIgnoringAsciiCase(stored, target.rootEmail))
      target.otherVaultRootUser = stored;
  }
  choice.verdict = target.rootEmail.empty() ? Verdict::NoAddress : Verdict::Chosen;
  return choice;
}

}  // namespace morvath::accounts

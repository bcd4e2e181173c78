#include "fleet/import_plan.hpp"

#include <algorithm>

#include "accounts/known_account.hpp"
#include "accounts/platforms.hpp"
#include "core/ascii.hpp"
#include "core/secret_text.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/account_id.hpp"
#include "cyberark/record_names.hpp"
#include "mfa/enrolment_uri.hpp"
#include "mfa/totp_secret.hpp"

namespace morvath::fleet {
namespace {

using cyberark::PasswordVaultAccount;

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : std::string(separator)) + part;
  return text;
}

// One '@' between a local part and a dotted domain, no blanks or controls.
bool isEmailAddress(std::string_view text) {
  const auto at = text.find('@');
  if (at == 0 || at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos)
    return false;
  const std::string_view domain = text.substr(at + 1);
  const auto dot = domain.find('.');
  if (dot == 0 || dot == std::string_view::npos || domain.ends_with('.')) return false;
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

std::string idsOf(const cyberark::AccountGroup& group) {
  std::vector<std::string> ids;
  for (const auto* record : group) ids.push_back(terminalSafe(record->id));
  return joined(ids, ", ");
}

// The problems of the row's own fields; fills the plan's safe and secret.
std::vector<std::string> fieldProblems(PlannedRow& planned, const PlanSettings& settings, bool creating) {
  const FleetRow& row = planned.row;
  // The fields of a row of the wrong shape may sit in the wrong columns.
  if (!row.shapeProblem.empty()) return {row.shapeProblem};
  std::vector<std::string> problems;
  if (row.accountNumber.empty()) {
    problems.push_back("accountnum is missing");
  } else if (!cyberark::isAccountNumber(row.accountNumber)) {
    // Not quoted: a file with its columns swapped puts a password here.
    problems.push_back("accountnum is not a 12-digit AWS account number");
  }
  if (row.accountName.empty()) {
    problems.push_back("accountname is missing");
  } else if (!cyberark::isAwsAccountName(row.accountName)) {
    problems.push_back("accountname has characters other than letters, digits, '_' and '-'");
  }
  if (row.rootEmail.empty()) {
    if (creating) problems.push_back("rootacct is missing (a new pair needs the root e-mail address)");
  } else if (!isEmailAddress(row.rootEmail)) {
    problems.push_back("rootacct is not an e-mail address");
  }
  if (!row.password.empty()) {
    if (const std::string problem = secretTextProblem(row.password.view()); !problem.empty())
      problems.push_back("password refused: " + problem);
  }
  if (mfa::isOtpauthUri(row.mfaSecret.view())) {
    auto code = mfa::parseEnrolmentUri(row.mfaSecret.view());
    if (!code) {
      problems.push_back("mfasecret refused: " + lastLine(code.error()));
    } else if (!code.value().accountNumber.empty() && code.value().accountNumber != row.accountNumber) {
      // With two consoles open, the other account's enrolment code is one click away.
      problems.push_back("mfasecret is the enrolment code of AWS account " + code.value().accountNumber);
    } else {
      planned.mfaSecret = std::move(code.value().secret);
    }
  } else if (!row.mfaSecret.empty()) {
    if (const std::string problem = mfa::totpSecretProblem(row.mfaSecret.view()); !problem.empty()) {
      problems.push_back("mfasecret refused: " + problem);
    } else {
      planned.mfaSecret = Secret(asciiUpper(row.mfaSecret.view()));
    }
  }
  planned.safe = row.safe.empty() ? settings.safe : row.safe;
  if (planned.safe.empty()) {
    if (creating) problems.push_back("no safe: give a safe column or the safe setting");
  } else if (accounts::isMfaSafe(planned.safe)) {
    problems.push_back("safe " + terminalSafe(planned.safe) + " is an MFA safe: name the password safe");
  }
  return problems;
}

// The group's records, up to the first that makes it more than one pair
// or half of one: true when none did.
bool takePair(const cyberark::AccountGroup& group, PlannedRow& planned) {
  planned.records.accountNumber = planned.row.accountNumber;
  for (const auto* record : group) {
    const bool password = accounts::isPasswordRecord(*record);
    if (!password && !accounts::isMfaRecord(*record)) return false;
    if (password ? planned.records.password() != nullptr : !planned.records.mfa().empty()) return false;
    planned.records.all.push_back(*record);
  }
  return true;
}

// Records exactly as this row creates them: an earlier run was stopped
// while it made them.
bool madeFromRow(const PlannedRow& planned) {
  return std::all_of(
      planned.records.all.begin(), planned.records.all.end(), [&](const PasswordVaultAccount& r) {
        const std::string safe =
            accounts::isPasswordRecord(r) ? planned.safe : accounts::mfaSafeFor(planned.safe);
        return r.userName == planned.row.rootEmail && r.name == planned.row.accountName && r.safeName == safe;
      });
}

// What an Update changes, in words; empty when nothing.
std::vector<std::string> updateChanges(const PlannedRow& planned) {
  std::vector<std::string> changes;
  const FleetRow& row = planned.row;
  for (const auto* record : planned.records.passwordThenMfa()) {
    const auto& r = *record;
    if (r.name != row.accountName || r.platformAccount.accountName != row.accountName) {
      changes.push_back("renames it to " + terminalSafe(row.accountName));
      break;
    }
  }
  for (const auto* record : planned.records.passwordThenMfa()) {
    if (!row.rootEmail.empty() && record->userName != row.rootEmail) {
      changes.push_back("sets the root e-mail " + terminalSafe(row.rootEmail));
      break;
    }
  }
  if (planned.records.password() == nullptr) changes.push_back("creates its password record");
  if (planned.records.mfa().empty()) changes.push_back("creates its MFA record");
  if (!row.password.empty()) {
    changes.push_back("stores the password");
  } else if (planned.generatePassword) {
    changes.push_back("stores a generated password");
  }
  if (!planned.mfaSecret.empty()) changes.push_back("stores the MFA secret");
  return changes;
}

// A record of the group that the earlier run made: known to, or not found by its plan.
bool madeEarlier(const PasswordVaultAccount* record, const BegunRow& begun) {
  const auto has = [&](const std::vector<std::string>& ids) {
    return std::find(ids.begin(), ids.end(), record->id) != ids.end();
  };
  return record != nullptr && (has(begun.created) || !has(begun.existing));
}

// A name the pair would take (created, or renamed to) that another record of
// its safes already has: the vault would refuse it. Empty when free.
std::string takenNameProblem(const PlannedRow& planned, const cyberark::RecordNames& names, bool creating,
                             const cyberark::AccountGroup* own) {
  const FleetRow& row = planned.row;
  if (row.accountName.empty() || planned.safe.empty()) return {};
  const auto* holder = accounts::pairNameHolder(names, planned.safe, row.accountName);
  if (holder == nullptr) return {};
  if (!creating && own != nullptr && std::find(own->begin(), own->end(), holder) != own->end()) return {};
  return "accountname " + terminalSafe(row.accountName) + " is taken in safe " +
         terminalSafe(holder->safeName) + " by record " + terminalSafe(holder->id) +
         " (record names are unique within a safe)";
}

void planExisting(PlannedRow& planned, const cyberark::AccountGroup& group, const PlanSettings& settings) {
  const std::string number = terminalSafe(planned.row.accountNumber);
  const std::string ids = idsOf(group);
  const bool pair = takePair(group, planned);
  const auto begun = settings.begunEarlier.find(planned.row.number);
  if (pair && begun != settings.begunEarlier.end() &&
      begun->second.accountNumber == planned.row.accountNumber &&
      std::any_of(planned.records.all.begin(), planned.records.all.end(),
                  [&](const PasswordVaultAccount& record) { return madeEarlier(&record, begun->second); }) &&
      madeFromRow(planned)) {
    planned.action = Action::Update;
    planned.generatePassword =
        planned.row.password.empty() &&
        (planned.records.password() == nullptr || madeEarlier(planned.records.password(), begun->second));
    planned.reason =
        "finishes the pair an earlier run began (" + ids + "): " + joined(updateChanges(planned), ", ");
    return;
  }
  switch (settings.onExisting) {
    case OnExisting::Fail:
      planned.action = Action::Invalid;
      planned.reason = "AWS account " + number + " already has records in the vault (" + ids +
                       "): choose --on-existing skip or update";
      return;
    case OnExisting::Skip:
      planned.action = Action::Skip;
      planned.reason = "already in the vault (" + ids + ")";
      return;
    case OnExisting::Update:
      if (!pair) {
        planned.action = Action::Invalid;
        planned.reason = strprintf(
            "AWS account %s has %zu records in the vault (%s): only one password record "
            "and one MFA record can be updated",
            number.c_str(), group.size(), ids.c_str());
        return;
      }
      // A password record made now gets a password like any new one.
      planned.generatePassword = planned.records.password() == nullptr && planned.row.password.empty();
      const auto changes = updateChanges(planned);
      planned.action = changes.empty() ? Action::Skip : Action::Update;
      planned.reason = "already in the vault (" + ids +
                       "): " + (changes.empty() ? "nothing to change" : joined(changes, ", "));
      return;
  }
}

}  // namespace

std::string_view actionName(Action action) {
  switch (action) {
    case Action::Create:
      return "create";
    case Action::Update:
      return "update";
    case Action::Skip:
      return "skip";
    case Action::Invalid:
      return "invalid";
    case Action::DoneEarlier:
      return "done";
  }
  return "invalid";
}

std::vector<PlannedRow> planImport(std::vector<FleetRow> rows, const cyberark::AccountMap& vault,
                                   const PlanSettings& settings) {
  std::vector<PlannedRow> plan;
  plan.reserve(rows.size());
  std::map<std::string, std::size_t> firstRowOf;
  const cyberark::RecordNames names(vault);
  std::map<std::pair<std::string, std::string>, std::size_t> firstRowNamed;  // (safe, name) in any case
  for (FleetRow& row : rows) {
    PlannedRow planned;
    planned.row = std::move(row);
    const FleetRow& r = planned.row;
    if (const auto done = settings.doneEarlier.find(r.number); done != settings.doneEarlier.end()) {
      if (done->second == r.accountNumber) {
        planned.action = Action::DoneEarlier;
        planned.reason = "done by an earlier run";
      } else {
        planned.reason = "the results file says row " + std::to_string(r.number) + " was AWS account " +
                         terminalSafe(done->second) + ": it belongs to another file";
      }
      plan.push_back(std::move(planned));
      continue;
    }
    const auto existing = r.accountNumber.empty() ? vault.end() : vault.find(r.accountNumber);
    const bool creating = existing == vault.end() || existing->second.empty();
    std::vector<std::string> problems = fieldProblems(planned, settings, creating);
    if (cyberark::isAccountNumber(r.accountNumber)) {
      const auto [first, added] = firstRowOf.emplace(r.accountNumber, r.number);
      if (!added)
        problems.push_back("accountnum " + terminalSafe(r.accountNumber) + " is on row " +
                           std::to_string(first->second) + " too");
    }
    // Only a creation or an update gives the pair a name.
    const bool naming =
        creating || settings.onExisting == OnExisting::Update || settings.begunEarlier.contains(r.number);
    if (problems.empty() && naming) {
      const auto* own = creating ? nullptr : &existing->second;
      if (std::string taken = takenNameProblem(planned, names, creating, own); !taken.empty())
        problems.push_back(std::move(taken));
    }
    // A name that failed its own check is neither compared nor quoted.
    if (naming && cyberark::isAwsAccountName(r.accountName) && !planned.safe.empty()) {
      const auto [first, added] =
          firstRowNamed.emplace(std::pair{asciiLower(planned.safe), asciiLower(r.accountName)}, r.number);
      if (!added)
        problems.push_back("accountname " + terminalSafe(r.accountName) + " in safe " +
                           terminalSafe(planned.safe) + " is on row " + std::to_string(first->second) +
                           " too (record names are unique within a safe)");
    }
    if (!problems.empty()) {
      planned.action = Action::Invalid;
      planned.reason = joined(problems, "; ");
    } else if (creating) {
      planned.action = Action::Create;
      planned.generatePassword = true;
      if (r.password.empty()) planned.reason = "with a generated password";
    } else {
      planExisting(planned, existing->second, settings);
    }
    plan.push_back(std::move(planned));
  }
  return plan;
}

std::string_view shownAccountNumber(const FleetRow& row) {
  return cyberark::isAccountNumber(row.accountNumber) ? std::string_view(row.accountNumber)
                                                      : std::string_view();
}

std::string_view shownAccountName(const FleetRow& row) {
  return cyberark::isAwsAccountName(row.accountName) ? std::string_view(row.accountName) : std::string_view();
}

std::size_t countAction(const std::vector<PlannedRow>& plan, Action action) {
  return static_cast<std::size_t>(std::count_if(
      plan.begin(), plan.end(), [&](const PlannedRow& planned) { return planned.action == action; }));
}

}  // namespace morvath::fleet

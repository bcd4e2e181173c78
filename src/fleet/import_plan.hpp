#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/aws_account_records.hpp"
#include "core/secret.hpp"
#include "cyberark/accounts.hpp"
#include "fleet/fleet_row.hpp"
#include "fleet/import_results.hpp"

// What an import will do to each row, decided before anything is written.
namespace morvath::fleet {

// What a row whose AWS account already has records in the vault does.
enum class OnExisting { Fail, Skip, Update };

enum class Action {
  Create,       // a new record pair with the row's secrets
  Update,       // the existing pair gets the row's names and secrets
  Skip,         // left as it is
  Invalid,      // the run cannot go on: the reason says why
  DoneEarlier,  // an earlier run of this file did it
};

// "create", "update", "skip", "invalid", "done".
std::string_view actionName(Action action);

struct PlannedRow {
  FleetRow row;
  Action action = Action::Invalid;
  std::string reason;  // empty for a plain creation
  std::string safe;    // the password safe of a created pair
  Secret mfaSecret;    // Base32, upper case; empty: none
  // Create, and an Update that finishes an earlier run's pair: an empty
  // password is generated. A plain Update keeps the stored password then.
  bool generatePassword = false;
  // The records the plan found for the row's AWS account: the pair an
  // Update works on, whose missing half the apply makes and adds.
  accounts::AwsAccountRecords records;
};

struct PlanSettings {
  OnExisting onExisting = OnExisting::Fail;
  std::string safe{};  // the safe setting: the default of the safe column
  // Rows an earlier run finished (--resume): row number -> account number.
  std::map<std::size_t, std::string> doneEarlier{};
  // Rows an earlier run made records for and did not finish (--resume): only
  // these are finished whatever onExisting says, and only a password record
  // the earlier run made gets a generated password: any other may hold the
  // root password in use.
  std::map<std::size_t, BegunRow> begunEarlier{};
};

// Checks every row (fields, duplicates in the file, the vault's records of
// its AWS account, given as the listing's map) and decides its action.
std::vector<PlannedRow> planImport(std::vector<FleetRow> rows, const cyberark::AccountMap& vault,
                                   const PlanSettings& settings);

// The row's account number and name as a plan may show them: only once they
// passed their own check, else empty (a swapped column may hold a secret).
std::string_view shownAccountNumber(const FleetRow& row);
std::string_view shownAccountName(const FleetRow& row);

// How many rows have this action.
std::size_t countAction(const std::vector<PlannedRow>& plan, Action action);

}  // namespace morvath::fleet

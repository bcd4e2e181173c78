#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "fleet/earlier_results.hpp"
#include "seal/seal_apply.hpp"
#include "seal/seal_plan.hpp"

// The results of a seal, one JSON line per account, kept so that a later run
// can resume: ids, serials and dates, never a secret.
namespace morvath::seal {

// The outcomes of an import's results file, with the same names.
using ResultOutcome = fleet::Outcome;

// What the vault made of the seal mark on the account's pair.
enum class MarkOutcome {
  NotTried,  // AWS did not confirm the seal (or the account was skipped)
  Marked,    // both records hold the mark
  Refused,   // the vault refused it: the seal at AWS stands
  None,      // the vault has no pair for the account
};
// "", "marked", "refused", "none".
std::string_view markOutcomeName(MarkOutcome outcome);

struct VaultMarkResult {
  MarkOutcome outcome = MarkOutcome::NotTried;
  std::string sealed{};            // the date marked
  std::vector<std::string> ids{};  // the records marked
  std::string errorCode{};         // the vault's ErrorCode when refused
  std::string errorMessage{};
};

// Ids only: what the results file says of credentials.
struct CredentialIds {
  bool password = false;
  std::vector<std::string> accessKeys{};
  std::vector<std::string> signingCertificates{};
  std::vector<std::string> mfaDevices{};
  bool operator==(const CredentialIds&) const = default;
};
CredentialIds idsOf(const RootCredentials& credentials);

struct SealResult {
  std::string accountNumber;
  std::string accountName{};
  std::string action{};  // actionName of the plan
  ResultOutcome outcome = ResultOutcome::Failed;
  std::string reason{};  // why skipped
  CredentialIds removed{};
  CredentialIds left{};
  std::vector<std::string> mayRemain{};  // virtual MFA devices deactivated, not known deleted
  VaultMarkResult vault{};
  std::string errorCode{};  // AWS's code, or our own
  std::string errorMessage{};
};

// The line of a planned account before its apply begins (outcome begun); of
// one not applied: skipped or invalid with the reason, done for a Mark (AWS
// has nothing left) and for one an earlier run did; and of one applied: the
// report's outcome, what it removed and left, AWS's words. The vault member
// is the command's to fill once it marked the pair.
SealResult beganResult(const PlannedSeal& planned);
SealResult plannedResult(const PlannedSeal& planned);
SealResult appliedResult(const PlannedSeal& planned, const SealReport& report);

// {"accountNumber","accountName","action","outcome","reason","removed":{...},"left":{...},
//  "mayRemain":[...],"vault":{"outcome","sealed","ids","errorCode","errorMessage"},
//  "errorCode","errorMessage"}
std::string sealResultJson(const SealResult& result);

// "Seal: 5 done, 3 skipped, 1 failed, 0 unknown; vault: 5 pairs marked, 1
// refused" of the accounts' last results (begun lines count for nothing).
std::string resultsSummary(const std::vector<SealResult>& results);

// The accounts a results file says are sealed: their last line's outcome is
// done, and the vault's pair was marked or there is none. Anything else is
// planned again from what AWS holds now. Read as eachEarlierLine reads a
// file; a line names its account by number, and an import's line is an
// error naming it.
Result<std::set<std::string>> sealedEarlier(std::string_view resultsText);

}  // namespace morvath::seal

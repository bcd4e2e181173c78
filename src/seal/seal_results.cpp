#include "seal/seal_results.hpp"

#include <simdjson.h>

#include <optional>

#include "core/strprintf.hpp"
#include "seal/json_out.hpp"

namespace morvath::seal {

std::string_view markOutcomeName(MarkOutcome outcome) {
  switch (outcome) {
    case MarkOutcome::NotTried:
      return "";
    case MarkOutcome::Marked:
      return "marked";
    case MarkOutcome::Refused:
      return "refused";
    case MarkOutcome::None:
      return "none";
  }
  return "";
}

CredentialIds idsOf(const RootCredentials& credentials) {
  CredentialIds ids{.password = credentials.password,
                    .accessKeys = {},
                    .signingCertificates = {},
                    .mfaDevices = credentials.mfaSerialNumbers};
  for (const auto& key : credentials.accessKeys) ids.accessKeys.push_back(key.id);
  for (const auto& cert : credentials.signingCertificates) ids.signingCertificates.push_back(cert.id);
  return ids;
}

namespace {

SealResult resultFor(const PlannedSeal& planned, ResultOutcome outcome) {
  return SealResult{.accountNumber = planned.accountNumber,
                    .accountName = planned.accountName,
                    .action = std::string(actionName(planned.action)),
                    .outcome = outcome};
}

}  // namespace

SealResult beganResult(const PlannedSeal& planned) { return resultFor(planned, ResultOutcome::Begun); }

SealResult plannedResult(const PlannedSeal& planned) {
  SealResult result = resultFor(planned, planned.action == SealAction::DoneEarlier ? ResultOutcome::Done
                                         : planned.action == SealAction::Mark      ? ResultOutcome::Done
                                                                                   : ResultOutcome::Skipped);
  result.reason = planned.reason;
  return result;
}

SealResult appliedResult(const PlannedSeal& planned, const SealReport& report) {
  SealResult result = resultFor(planned, report.outcome == SealOutcome::Done     ? ResultOutcome::Done
                                         : report.outcome == SealOutcome::Failed ? ResultOutcome::Failed
                                                                                 : ResultOutcome::Unknown);
  result.removed = idsOf(report.removed);
  if (report.leftKnown) result.left = idsOf(report.left);
  result.mayRemain = report.mayRemain;
  result.errorCode = report.errorCode;
  if (report.outcome != SealOutcome::Done) result.errorMessage = reportText(report);
  return result;
}

namespace {

void appendIds(std::string& out, std::string_view name, const CredentialIds& ids) {
  json::key(out, name);
  out += '{';
  json::boolean(out, "password", ids.password, true);
  json::strings(out, "accessKeys", ids.accessKeys);
  json::strings(out, "signingCertificates", ids.signingCertificates);
  json::strings(out, "mfaDevices", ids.mfaDevices);
  out += '}';
}

}  // namespace

std::string sealResultJson(const SealResult& result) {
  std::string out = "{";
  json::string(out, "accountNumber", result.accountNumber, true);
  json::string(out, "accountName", result.accountName);
  json::string(out, "action", result.action);
  json::string(out, "outcome", fleet::outcomeName(result.outcome));
  json::string(out, "reason", result.reason);
  appendIds(out, "removed", result.removed);
  appendIds(out, "left", result.left);
  json::strings(out, "mayRemain", result.mayRemain);
  json::key(out, "vault");
  out += '{';
  json::string(out, "outcome", markOutcomeName(result.vault.outcome), true);
  json::string(out, "sealed", result.vault.sealed);
  json::strings(out, "ids", result.vault.ids);
  json::string(out, "errorCode", result.vault.errorCode);
  json::string(out, "errorMessage", result.vault.errorMessage);
  out += '}';
  json::string(out, "errorCode", result.errorCode);
  json::string(out, "errorMessage", result.errorMessage);
  return out + "}";
}

std::string resultsSummary(const std::vector<SealResult>& results) {
  std::size_t done = 0, skipped = 0, failed = 0, unknown = 0, marked = 0, refused = 0;
  for (const auto& result : results) {
    done += result.outcome == ResultOutcome::Done;
    skipped += result.outcome == ResultOutcome::Skipped;
    failed += result.outcome == ResultOutcome::Failed;
    unknown += result.outcome == ResultOutcome::Unknown;
    marked += result.vault.outcome == MarkOutcome::Marked;
    refused += result.vault.outcome == MarkOutcome::Refused;
  }
  return strprintf(
      "Seal: %zu done, %zu skipped, %zu failed, %zu unknown; vault: %zu pair%s marked, %zu refused", done,
      skipped, failed, unknown, marked, marked == 1 ? "" : "s", refused);
}

namespace {

// Whether an account's line says its pair is in step with the seal.
struct MarkLeft {
  bool marked = false;
};

const fleet::ResultsReading<std::string, MarkLeft> kAccountReading{
    .key = [](const fleet::EarlierLine& line) -> Result<std::optional<std::string>> {
      std::string_view number;
      if (line.object["accountNumber"].get(number) != simdjson::SUCCESS || number.empty())
        return std::optional<std::string>();
      // Lines of a seal would spoil an import's file for its own resume.
      if (line.object["row"].error() == simdjson::SUCCESS)
        return errorOf(
            Error::Kind::Input,
            strprintf("Line %zu of the results file is an import's result, not a seal's", line.number));
      return std::optional(std::string(number));
    },
    // A line written before the vault's part was kept says nothing of it:
    // the account is planned again and, AWS having nothing left, marked. A
    // resumed run's line of an account done before it (action done) keeps
    // saying so.
    .fold =
        [](MarkLeft& left, const fleet::EarlierLine& line) {
          std::string_view mark, action;
          simdjson::dom::element vault;
          left.marked =
              (line.object["action"].get(action) == simdjson::SUCCESS && action == "done") ||
              (line.object["vault"].get(vault) == simdjson::SUCCESS &&
               vault["outcome"].get(mark) == simdjson::SUCCESS && (mark == "marked" || mark == "none"));
        },
};

}  // namespace

Result<std::set<std::string>> sealedEarlier(std::string_view resultsText) {
  auto accounts = fleet::readEarlier(resultsText, kAccountReading);
  if (!accounts.ok()) return accounts.error();
  std::set<std::string> done;
  for (const auto& [number, read] : accounts.value())
    if (read.last == fleet::Outcome::Done && read.left.marked) done.insert(number);
  return done;
}

}  // namespace morvath::seal

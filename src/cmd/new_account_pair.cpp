#include "cmd/new_account_pair.hpp"

#include <string>

#include "cmd/end_run.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/account_create.hpp"
#include "cyberark/account_id.hpp"

namespace morvath::cmd {

void requireNewAccountPairInputOrEnd(std::string_view safe, std::string_view accountNumber,
                                     std::string_view accountName) {
  if (safe.size() >= 2 && safe.ends_with(cyberark::kMfaSafeSuffix)) {
    out("Safe prefix " + terminalSafe(safe) + " has the '-S' suffix");
    out("Safe prefix should be the MFA/root not the password safe. Please select a different safe.\n");
    logFatal("Quitting.");
  }
  if (!cyberark::isAccountNumber(accountNumber))
    logFatal("AWS Account ID must be a 12 digit number - found " + terminalSafe(accountNumber));
  if (!cyberark::isAwsAccountName(accountName))
    logFatal("AWS Account Name must only contain Letters/Numbers and '_' or '-' ");
}

std::string halfMadePairHint(std::string_view accountNumber) {
  const std::string number = terminalSafe(accountNumber);
  return strprintf(
      "complete the pair with `morvath putmfa -s %s`, or remove the record with "
      "`morvath deleteaccount -s %s` and create the pair again",
      number.c_str(), number.c_str());
}

cyberark::PasswordVaultAccounts createAccountPairOrEnd(const cyberark::AuthToken& token,
                                                       std::string_view rootEmail,
                                                       std::string_view accountNumber,
                                                       std::string_view accountName,
                                                       std::string_view failureLine) {
  const cyberark::VaultSettings& vault = token.vault->settings();
  const auto endWith = [&](Error error) {
    if (!failureLine.empty()) out(std::string(failureLine) + "\n");
    endRun(error);
  };
  auto password = cyberark::createAccount(token, rootEmail, vault.safe, accountNumber, accountName,
                                          cyberark::kPasswordPlatform, vault.consoleAddress);
  if (!password) {
    logDebug("Error on Password Account creation.");
    endWith(password.error());
  }
  const std::string mfaSafe = vault.safe + std::string(cyberark::kMfaSafeSuffix);
  auto mfa = cyberark::createAccount(token, rootEmail, mfaSafe, accountNumber, accountName,
                                     cyberark::kMfaPlatform, vault.consoleAddress);
  if (!mfa) {
    Error error = mfa.error();
    error.context.insert(error.context.begin(), "Error on MFA Account creation.");
    // A re-run is refused while the record exists: say which one it is and
    // what finishes the job, whatever the vault's answer was.
    const auto& made = password.value();
    const char* state = error.outcomeUnknown ? "exists, and its MFA record may or may not have been created"
                                             : "now exists without its MFA record";
    error.summary = strprintf("The password record %s (%s in safe %s) of AWS account %s %s: %s",
                              terminalSafe(made.id).c_str(), terminalSafe(made.name).c_str(),
                              terminalSafe(made.safeName).c_str(), terminalSafe(accountNumber).c_str(), state,
                              lastLine(mfa.error()).c_str());
    addHint(error, halfMadePairHint(accountNumber));
    endWith(std::move(error));
  }
  cyberark::PasswordVaultAccounts pair;
  pair.records.push_back(std::move(password).value());
  pair.records.push_back(std::move(mfa).value());
  return pair;
}

}  // namespace morvath::cmd

#include "cmd/mfa_account.hpp"

#include "core/console.hpp"
#include "core/log.hpp"
#include "core/strprintf.hpp"

namespace morvath::cmd {

void printMfaAccountLines(const cyberark::PasswordVaultAccount& account) {
  outf("MFA Secret for Root Account :%s\n", account.userName.c_str());
  outf("AWS Account Number : %s\n", account.platformAccount.awsAccountId.c_str());
  outf("AWS Account Name :%s\n", account.platformAccount.accountName.c_str());
}

mfa::CapturedSecret captureSecretOrEnd() {
  auto captured = mfa::captureTotp();
  // An empty list is as much a failure as an error: there is nothing to store.
  if (!captured.error.empty() || captured.secrets.empty()) {
    if (!captured.error.empty()) logLine(captured.error);
    logFatal(kCaptureFailure);
  }
  return std::move(captured.secrets.front());
}

void requireAccountOrPair(const cyberark::PasswordVaultAccounts& matches) {
  if (!matches.records.empty() && matches.records.size() <= 2) return;
  logLine(strprintf("Filter returned %zu accounts", matches.records.size()));
  for (const auto& account : matches.records) logDebug(cyberark::formatAccount(account));
  logFatal("Filter criteria did not return a unique account or pair");
}

}  // namespace morvath::cmd

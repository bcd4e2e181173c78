#include "cmd/mfa_account.hpp"

#include "core/console.hpp"
#include "core/log.hpp"
#include "core/strprintf.hpp"

namespace morvath::cmd {

void printMfaAccountLines(const cyberark::PasswordVaultAccount& account) {
  outf("MFA Secret for Root Account :%s\n", account.Username.c_str());
  outf("AWS Account Number : %s\n", account.Platformaccount.AWSAccountId.c_str());
  outf("AWS Account Name :%s\n", account.Platformaccount.Accountname.c_str());
}

mfa::CapturedSecret captureSecretOrEnd() {
  auto captured = mfa::GetTotp();
  // An empty list is as much a failure as an error: there is nothing to store.
  if (!captured.error.empty() || captured.secrets.empty()) {
    if (!captured.error.empty()) logLine(captured.error);
    logFatal(kCaptureFailure);
  }
  return std::move(captured.secrets.front());
}

void requireAccountOrPair(const cyberark::PasswordVaultAccounts& matches) {
  if (!matches.PV.empty() && matches.PV.size() <= 2) return;
  logLine(strprintf("Filter returned %zu accounts", matches.PV.size()));
  for (const auto& account : matches.PV) logDebug(cyberark::formatAccount(account));
  logFatal("Filter criteria did not return a unique account or pair");
}

}  // namespace morvath::cmd

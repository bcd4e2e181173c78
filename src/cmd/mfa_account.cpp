#include "cmd/mfa_account.hpp"

#include "core/console.hpp"
#include "core/log.hpp"
#include "core/strprintf.hpp"
#include "mfa/clipboard_picture.hpp"
#include "mfa/picture_file.hpp"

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
    logLine(
        "The QR code can also be read from a picture with --qrfile FILE (- for standard input), "
        "or from the clipboard with --qrclipboard");
    logFatal(kCaptureFailure);
  }
  return std::move(captured.secrets.front());
}

void addPictureFlags(Command& cmd) {
  cmd.addTextFlag("qrfile", "PNG or JPEG picture of the MFA QR code (- reads it from standard input)");
  cmd.addBoolFlag("qrclipboard", "Read the MFA QR code from a PNG picture on the clipboard");
}

std::optional<mfa::CapturedSecret> secretFromPictureFlags(const Invocation& inv) {
  const std::string& file = inv.text("qrfile");
  const bool clipboard = inv.boolean("qrclipboard");
  if (file.empty() && !clipboard) return std::nullopt;
  if ((!file.empty() && clipboard) || !inv.text("mfasecret").empty())
    logFatal("Give only one of --mfasecret, --qrfile and --qrclipboard");
  auto captured =
      mfa::secretsInPicture(file.empty() ? mfa::readClipboardPicture() : mfa::readPictureFile(file));
  if (!captured.error.empty() || captured.secrets.empty()) {
    if (!captured.error.empty()) logLine(captured.error);
    logFatal("Unable to read a TOTP secret from the picture");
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

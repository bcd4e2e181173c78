#include "cmd/mfa_account.hpp"

#include <unistd.h>

#include "cmd/end_run.hpp"
#include "cmd/prompt.hpp"
#include "cmd/secret_input.hpp"
#include "cmd/selection_message.hpp"
#include "cmd/vault_session.hpp"
#include "core/ascii.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/secret_line.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/passwords.hpp"
#include "mfa/clipboard_picture.hpp"
#include "mfa/picture_file.hpp"
#include "mfa/totp_secret.hpp"

namespace morvath::cmd {

void printMfaAccountLines(const cyberark::PasswordVaultAccount& account) {
  outf("MFA Secret for Root Account :%s\n", terminalSafe(account.userName).c_str());
  outf("AWS Account Number : %s\n", terminalSafe(account.platformAccount.awsAccountId).c_str());
  outf("AWS Account Name :%s\n", terminalSafe(account.platformAccount.accountName).c_str());
}

namespace {

// The answer to the capture prompt: a secret typed there never shows on the
// terminal. Off a terminal one line of standard input, as scripts pipe it.
Secret typedAtCapturePromptOrEnd() {
  if (::isatty(STDIN_FILENO) == 1) return promptHiddenOrEnd(mfa::kTotpPrompt);
  out(mfa::kTotpPrompt);
  // A read failure counts as an empty answer: the screens are searched.
  SecretLine line = readSecretLine(STDIN_FILENO);
  if (line.outcome != SecretLine::Outcome::Line) return Secret();
  return std::move(line.text);
}

}  // namespace

mfa::CapturedSecret captureSecretOrEnd() {
  const Secret typed = typedAtCapturePromptOrEnd();
  auto captured = mfa::captureTotp(typed.view());
  if (!captured) {
    logLine(lastLine(captured.error()));
    logLine(
        "The QR code can also be read from a picture with --qrfile FILE (- for standard input), "
        "or from the clipboard with --qrclipboard");
    logFatal(kCaptureFailure);
  }
  return std::move(captured.value().front());
}

void addPictureFlags(Command& cmd) {
  cmd.addTextFlag("qrfile", "PNG or JPEG picture of the MFA QR code (- reads it from standard input)");
  cmd.addBoolFlag("qrclipboard", "Read the MFA QR code from a PNG picture on the clipboard");
}

std::optional<mfa::CapturedSecret> secretFromPictureFlagsOrEnd(const Invocation& inv) {
  const std::string& file = inv.text("qrfile");
  const bool clipboard = inv.boolean("qrclipboard");
  if (file.empty() && !clipboard) return std::nullopt;
  if ((!file.empty() && clipboard) || !inv.text("mfasecret").empty())
    logFatal("Give only one of --mfasecret, --qrfile and --qrclipboard");
  auto captured =
      mfa::secretsInPicture(file.empty() ? mfa::readClipboardPicture() : mfa::readPictureFile(file));
  if (!captured) {
    logLine(lastLine(captured.error()));
    logFatal("Unable to read a TOTP secret from the picture");
  }
  return std::move(captured.value().front());
}

accounts::AwsAccountRecords requireAccountOrPairOrEnd(const cyberark::PasswordVaultAccounts& matches) {
  auto one = accounts::oneAccount(matches);
  if (one) return std::move(one).value();
  logLine(lastLine(one.error()));
  if (!matches.records.empty()) logLine(selectionMessage(matches));
  for (const auto& account : matches.records) logDebug(cyberark::formatAccount(account));
  logFatal("Filter criteria did not return a unique account or pair");
}

const cyberark::PasswordVaultAccount* mfaSecretHolderOrEnd(const accounts::AwsAccountRecords& records) {
  auto holder = accounts::mfaSecretHolder(records);
  if (holder) return holder.value();
  logLine(selectionMessage(records.mfa()));
  logFatal(lastLine(holder.error()));
}

Secret checkedSecretOrEnd(std::string_view secret) {
  if (const std::string problem = mfa::totpSecretProblem(secret); !problem.empty()) {
    logFatal("MFA secret refused, nothing sent: " + problem);
  }
  return Secret(asciiUpper(secret));
}

void requireCodeOfAccountOrEnd(const mfa::CapturedSecret& captured, std::string_view accountNumber) {
  if (captured.accountNumber.empty() || captured.accountNumber == accountNumber) return;
  // With two consoles open, the other account's enrolment code is one click away.
  const std::string target = accountNumber.empty() ? "(none)" : terminalSafe(accountNumber);
  const std::string mismatch = strprintf("The enrolment code is for AWS account %s, not for AWS account %s",
                                         captured.accountNumber.c_str(), target.c_str());
  if (::isatty(STDIN_FILENO) != 1) logFatal(mismatch + "; nothing stored");
  logLine(mismatch);
  if (!confirmed(strprintf("Store it on AWS account %s all the same? [ Yes/No ]", target.c_str()), "yes")) {
    logFatal("MFA secret not stored.");
  }
}

void confirmReplacingSecretOrEnd(const cyberark::AuthToken& token,
                                 const cyberark::PasswordVaultAccount& record) {
  if (::isatty(STDIN_FILENO) != 1 || settings::getBool("noninteractive") || record.id.empty()) return;
  // Replacing a working secret locks the account's root user out until its
  // MFA device is enrolled again.
  if (valueOrEnd(cyberark::getPassword(token, record.id)).empty()) return;
  const std::string number = terminalSafe(record.platformAccount.awsAccountId);
  if (!confirmed(
          strprintf("The MFA record of AWS account %s already holds a TOTP secret. Replace it? [ Yes/No ]",
                    number.c_str()),
          "yes")) {
    logFatal("MFA secret not replaced.");
  }
}

}  // namespace morvath::cmd

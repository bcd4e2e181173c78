#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "accounts/aws_account_records.hpp"
#include "accounts/record_creation.hpp"
#include "aws/root_access_features.hpp"
#include "aws/root_password.hpp"
#include "cmd/account_listing.hpp"
#include "cmd/aws_access.hpp"
#include "cmd/clipboard_handover.hpp"
#include "cmd/commands/commands.hpp"
#include "cmd/end_run.hpp"
#include "cmd/existing_account.hpp"
#include "cmd/exit_request.hpp"
#include "cmd/mfa_account.hpp"
#include "cmd/mfa_token.hpp"
#include "cmd/new_account_pair.hpp"
#include "cmd/new_password.hpp"
#include "cmd/prompt.hpp"
#include "cmd/record_output.hpp"
#include "cmd/recover_target.hpp"
#include "cmd/root_access_check.hpp"
#include "cmd/root_handover.hpp"
#include "cmd/root_password.hpp"
#include "cmd/secret_input.hpp"
#include "cmd/vault_session.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/password_generator.hpp"
#include "core/secret.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/passwords.hpp"
#include "seal/seal_mark.hpp"

namespace morvath::cmd {
namespace {

// How often AWS is asked whether the new device is there, and the most one
// such read may take: the codes on screen wait for it.
constexpr std::int64_t kPollSeconds = 15;
constexpr std::chrono::seconds kMostPollTimeout{10};
constexpr long kMostMfaWait = 3600;

std::chrono::seconds mfaWaitOrEnd(const Invocation& inv) {
  const std::string text = inv.text("mfa-wait");
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < kPollSeconds || value > kMostMfaWait)
    logFatal(strprintf("--mfa-wait must be a whole number of seconds from %lld to %ld: \"%s\"",
                       static_cast<long long>(kPollSeconds), kMostMfaWait, terminalSafe(text).c_str()));
  return std::chrono::seconds(value);
}

std::string sealAgainLine(std::string_view number) {
  return strprintf("When the root task is done, seal it again: morvath seal -s %s\n",
                   std::string(number).c_str());
}

// The seal date the pair's records hold; empty when it is not marked.
std::string pairSealDate(const cyberark::PasswordVaultAccounts& pair) {
  std::vector<std::optional<std::string>> marks;
  for (const auto& record : pair.records)
    if (!record.platformAccount.rootSealed.empty()) marks.emplace_back(record.platformAccount.rootSealed);
  return seal::sealDateOfPair(marks);
}

// Runs the steps after AWS allowed the recovery. However they end, the
// root user may have credentials again: the last line says how to seal the
// account again. A sealed pair keeps its mark, so that audit --aws reports
// the credentials as present again since the seal until it is sealed again.
template <class Steps>
void withSealReminder(std::string_view number, std::string_view sealed, Steps&& steps) {
  const auto remind = [&] {
    if (!sealed.empty())
      outf(
          "The vault pair keeps its seal mark of %s: audit --aws reports the root credentials as present "
          "again since the seal until it is sealed again\n",
          std::string(sealed).c_str());
    out(sealAgainLine(number));
  };
  try {
    steps();
  } catch (const ExitRequest&) {
    remind();
    throw;
  }
  remind();
}

// An e-mail address goes on the clipboard, into the console's sign-in form
// and onto a new pair: one holding control characters is none AWS or the
// vault should have given, and is refused before anything changes.
void requireUsableRootEmailOrEnd(std::string_view email, std::string_view number) {
  const bool plain = isTerminalSafe(email) && std::none_of(email.begin(), email.end(), [](char c) {
                       return static_cast<unsigned char>(c) < 0x20;
                     });
  if (!plain)
    logFatal(
        strprintf("The root e-mail address of AWS account %s holds control characters (%s); nothing "
                  "was changed",
                  std::string(number).c_str(), terminalSafe(email).c_str()));
}

// AssumeRoot for the password task, then the login profile without a
// password. A refusal ends the run here, the vault and AWS as they were. A
// request that got no answer, whose outcome the re-read could not tell
// either, is handed back: AWS may have allowed the recovery, so the run ends
// with the reminder of how to seal the account again.
Result<aws::LoginProfile> allowRecoveryOrEnd(aws::RootRecovery& aws, std::string_view number) {
  const std::string shown(number);
  auto profile = aws::allowPasswordRecovery(aws, number);
  if (profile) return profile;
  Error error = profile.error();
  if (error.outcomeUnknown) {
    addHint(error, strprintf("AWS may have made the login profile; `morvath recover -s %s` again goes on "
                             "either way",
                             shown.c_str()));
    return error;
  }
  if (error.code == "AccessDenied")
    addHint(error, "AssumeRoot needs centralized root access (root sessions) enabled in the Organization");
  endRun(error, {"Nothing was changed in the vault"});
}

// The password the operator sets in AWS's reset form, stored on the pair.
// A generated one goes to the vault before the clipboard: AWS never gets a
// password the vault has not.
void recoverPasswordOrEnd(const cyberark::AuthToken& token, const cyberark::PasswordVaultAccounts& pair,
                          Secret given, std::chrono::seconds timeout) {
  if (!given.empty()) {
    storeRootPasswordOrEnd(token, pair, given);
    out("The password given is stored: set the same in AWS's reset form\n");
    return;
  }
  Secret password = promptHiddenOrEnd("New root password, as set at AWS (<Enter>: generate one): ");
  if (!password.empty()) {
    password = confirmedPasswordOrEnd(std::move(password));
    storeRootPasswordOrEnd(token, pair, password);
    out("The password is stored\n");
    return;
  }
  out("Generating account Password\n");
  password = valueOrEnd(generateRootPassword());
  storeRootPasswordOrEnd(token, pair, password);
  handOverRootPassword(password.view(), timeout);
  password.wipe();
  out("Paste it into both password fields of AWS's reset form.\n");
  pauseUntilEnter("Press <Enter> once AWS has changed the password");
}

// Stores the secret on the pair's MFA record. A failure ends the run before
// any code is shown: the console must not get a device the vault has no secret of.
void storeMfaSecretOrEnd(const cyberark::AuthToken& token, const cyberark::PasswordVaultAccounts& pair,
                         const Secret& secret, std::string_view number) {
  for (const auto& record : pair.records) {
    if (!accounts::isMfaRecord(record)) continue;
    if (auto stored = cyberark::putPassword(token, record.id, secret); !stored) {
      Error error = stored.error();
      const std::string shown(number);
      addHint(error,
              strprintf("do not finish the MFA assignment in the console; `morvath putmfa -s %s` stores "
                        "the secret of a new QR code and shows its codes",
                        shown.c_str()));
      endRun(error, {"MFA Token not stored successfully"});
    }
    printMfaAccountLines(record);
  }
}

// Shows the codes the console asks for until AWS lists a virtual MFA device
// it did not list before; ends the run when none comes in time or the
// operator ends the loop.
void confirmEnrolmentOrEnd(aws::RootRecovery& aws, std::string_view number, const Secret& secret,
                           std::chrono::seconds wait) {
  const std::string shown(number);
  auto before = aws.virtualMfaDevices(number);
  if (!before) {
    Error error = before.error();
    addHint(error, strprintf("the secret is stored: `morvath getmfa -s %s` shows the codes the console asks "
                             "for, and `morvath audit --aws -s %s` then shows the device",
                             shown.c_str(), shown.c_str()));
    endRun(error);
  }
  out("Enter two consecutive codes in the console: MFA code 1 is the code shown now, MFA code 2 the next "
      "one.\n");
  aws::EnrolmentWatch watch(aws, shown, std::move(before).value(), std::chrono::steady_clock::now() + wait,
                            static_cast<int>(kPollSeconds));
  const auto finished = [&] {
    const bool over = watch.tick(std::chrono::steady_clock::now());
    if (const auto failure = watch.newFailure())
      logLine("AWS could not be asked for the MFA device; asking again: " + lastLine(*failure));
    return over;
  };
  const OtpLoopEnd end = showOtpCodesUntil(secret.view(), finished);
  if (end.signal != 0) {
    out(
        strprintf("The MFA secret is stored; whether AWS enabled the device, `morvath audit --aws -s %s` "
                  "shows.\n",
                  shown.c_str()));
    throw ExitRequest{128 + end.signal};
  }
  const std::string& confirmed = watch.found();
  if (confirmed.empty()) {
    logFatal(
        strprintf("AWS lists no new virtual MFA device of AWS account %s after %lld seconds; the MFA secret "
                  "is stored: `morvath audit --aws -s %s` shows the device once AWS has it",
                  shown.c_str(), static_cast<long long>(wait.count()), shown.c_str()));
  }
  outf("AWS lists the virtual MFA device %s: enrolment confirmed\n", terminalSafe(confirmed).c_str());
}

}  // namespace

void registerRecover(Command& root) {
  Command& cmd = root.addCommand(
      {.name = "recover",
       .shortHelp = "Give a sealed AWS account's root user a password and an MFA device again",
       .longHelp =
           "For a root task that needs the root user of one member account (-s SEARCH must match\n"
           "exactly one): AssumeRoot with the IAMCreateRootUserPassword task policy lets the root\n"
           "user recover a password; the root user resets it through \"Forgot password\" on the\n"
           "console sign-in page and the link AWS e-mails. At the prompt <Enter> generates the\n"
           "password and hands it over the clipboard for AWS's reset form, or type the one set at\n"
           "AWS (twice, without echo), or give --accountpassword -. It is stored on the account's\n"
           "record pair (made when there is none, as onboard makes it). Then the MFA device the\n"
           "console enrols: its QR code is read (screen, --qrfile, --qrclipboard, or --mfasecret -),\n"
           "the secret stored, the two codes the console asks for shown, and the new device\n"
           "confirmed through the audit task policy. Needs the management account's or a\n"
           "delegated administrator's credentials, as audit --aws does.",
       .action = runRecover});
  cmd.addTextFlag("accountpassword", "The password set at AWS's reset form (- reads it from standard input)");
  cmd.addTextFlag("mfasecret", "MFA secret token for TOTP generation (- reads it from standard input)");
  addPictureFlags(cmd);
  cmd.addTextFlag("accountname", "The record name of a new pair (default: the account's name in AWS)");
  addAwsFlags(cmd, "AWS CLI profile whose credentials are used (instead of the environment)");
  cmd.addTextFlag("mfa-wait", "Seconds to wait for AWS to list the new MFA device", "600");
  cmd.addTextFlag("clipboard-timeout", "Seconds until the password is cleared from the clipboard (0: never)",
                  "45")
      .bindTo("clipboardtimeout");
}

void runRecover(const Invocation& inv) {
  // Everything given is read and checked before anything changes anywhere.
  const std::string search = inv.text("search");
  if (search.empty()) logFatal("recover needs -s SEARCH naming one AWS account");
  const auto timeout = clipboardTimeoutOrEnd();
  const auto wait = mfaWaitOrEnd(inv);
  // Both from standard input: the password is the first line, the secret the second.
  Secret password = secretFromFlagOrEnd("accountpassword", inv.text("accountpassword"), "Account password: ");
  if (!password.empty()) password = storablePasswordOrEnd(std::move(password));
  const Secret given = secretFromFlagOrEnd("mfasecret", inv.text("mfasecret"), "MFA secret: ");
  const std::optional<mfa::CapturedSecret> pictured = secretFromPictureFlagsOrEnd(inv);
  const Secret suppliedSecret = given.empty() ? Secret() : checkedSecretOrEnd(given.view());
  if (password.empty() && ::isatty(STDIN_FILENO) != 1)
    logFatal("No password to store: give --accountpassword -, or run on a terminal to type or generate it");

  VaultSession session;
  const cyberark::AuthToken token = session.token();
  const cyberark::AccountListing listing = accountsOrEnd(token);
  const AwsAccess access = awsAccessOrEnd(inv);
  requireRootAccessFeaturesOrEnd(access.settings, access.caller, std::array{aws::kRootSessions});
  aws::RootRecovery aws(access.settings, access.caller);
  const aws::Organization organization = valueOrEnd(aws.organization());
  RecoverTarget target =
      recoverTargetOrEnd(search, organization.accounts, organization.managementAccount, listing);
  const std::string number = target.account.id;
  requireUsableRootEmailOrEnd(target.rootEmail, number);
  const std::string name = inv.text("accountname").empty() ? target.account.name : inv.text("accountname");
  if (target.pair.records.empty()) {
    requireNewAccountPairInputOrEnd(settings::getString("safe"), number, name);
    refuseKnownAccountOrEnd(token, number, name);
  }
  if (pictured) requireCodeOfAccountOrEnd(*pictured, number);

  const Result<aws::LoginProfile> allowed = allowRecoveryOrEnd(aws, number);
  withSealReminder(number, pairSealDate(target.pair), [&] {
    if (!allowed) endRun(allowed.error(), {"Nothing was changed in the vault"});
    out(aws::loginProfileLine(allowed.value(), number) + "\n");
    if (target.pair.records.empty()) {
      target.pair = createAccountPairOrEnd(
          token, target.rootEmail, number, name,
          strprintf("AWS account %s's root user may recover its password, but the vault has no pair for it: "
                    "`morvath recover -s %s` again goes on from here",
                    number.c_str(), number.c_str()));
      showRecords(target.pair);
    } else if (target.pair.records.size() == 1) {
      // The password record alone: its MFA record is made beside it.
      const cyberark::PasswordVaultAccount& lone = target.pair.records.front();
      auto made = accounts::createMfaRecord(token, {lone.userName, number, lone.platformAccount.accountName},
                                            lone, accounts::PasswordRecord::Found);
      if (!made)
        endRun(made.error(), {"The root user may recover its password; the vault pair is not complete"});
      target.pair.records.push_back(std::move(made).value());
      showRecords(target.pair);
    }

    out("\nOpen https://console.aws.amazon.com/ and choose Root user; enter this e-mail address, Next, then\n"
        "\"Forgot password?\", and follow the link AWS e-mails to it.\n");
    handOverRootEmail(target.rootEmail);
    recoverPasswordOrEnd(token, target.pair, std::move(password), timeout);

    out("\nSign in as the root user with the new password, open Security credentials, Assign MFA device,\n"
        "choose Authenticator app and Show QR code.\n");
    Secret secret(pictured ? pictured->secret.view() : suppliedSecret.view());
    if (secret.empty()) {
      mfa::CapturedSecret captured = captureSecretOrEnd();
      requireCodeOfAccountOrEnd(captured, number);
      secret = std::move(captured.secret);
    }
    storeMfaSecretOrEnd(token, target.pair, secret, number);

    aws::AwsSettings pollSettings = access.settings;
    pollSettings.http.timeout = std::min(pollSettings.http.timeout, kMostPollTimeout);
    aws::RootRecovery poller(std::move(pollSettings), access.caller);
    confirmEnrolmentOrEnd(poller, number, secret, wait);
  });
}

}  // namespace morvath::cmd

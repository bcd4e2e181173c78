/*
 * Registers onboard with its flags, while its action ends the run through logFatal without reading
 * any of them. A password or MFA secret given on the command line is therefore neither checked nor
 * stored by this action.
 */
#include "cmd/commands.hpp"
#include "core/log.hpp"

namespace morvath::cmd {

void registerOnboard(Command& root) {
  Command& cmd = root.addCommand(
      {.name = "onboard",
       .shortHelp = "Used to onboard a new AWS account from password to MFA in a single workflow",
       .longHelp = "This is used on complete the workflow of setting a root AWS account password\nthrough to "
                   "setting and verifying the MFA token TOTP \n\t\nFunctionality of putpassword and putmfa "
                   "included in a single command with a single \nset of input parameters to streamline the "
                   "process using the client clipboard to make \naccessing the password or MFA TOTP as easy "
                   "as hitting paste with your cursor in the \ncorrect dialog in the AWS console.",
       .action = runOnboard});
  // The three flags marked required identify the account: its root user, its name and its number.
  cmd.addTextFlag("rootacct", "The name of the root credentials for an AWS account").markRequired();
  cmd.addTextFlag("accountname", "The friendly name of the AWS account.").markRequired();
  // "acctount" is the help text as users know it; the same flag of createaccount reads "account".
  cmd.addTextFlag("accountnum", "The 12 digit acctount number for the AWS account").markRequired();
  // Neither this flag nor mfasecret is marked required, so the command line is accepted without
  // them.
  cmd.addTextFlag("accountpassword", "Password to store in Cyberark for the account");
  cmd.addTextFlag("mfasecret", "MFA secret token for TOTP generation");
  cmd.addBoolFlag("nopause", "If all required fields are supplied don't pause, just store the secrets");
}

void runOnboard(const Invocation&) { logFatal("onboard is not available yet"); }

}  // namespace morvath::cmd

/*
 * Declares the createaccount command with four text flags, all of them required. Its handler
 * ignores the invocation and ends the run through logFatal, so the values given are not used.
 */
#include "cmd/commands.hpp"
#include "core/log.hpp"

namespace morvath::cmd {

void registerCreateAccount(Command& root) {
  Command& cmd = root.addCommand({.name = "createaccount",
                                  .shortHelp = "Allows users to create new secrets in CyberArk",
                                  .longHelp = "Users can create new secrets CyberArk for storing \n\tAWS "
                                              "passwords or AWS MFA Virtual TOTP tokens.\n ",
                                  .action = runCreateAccount});
  // markRequired acts on the flag that addTextFlag has just returned, so a new mandatory flag
  // needs its own call.
  cmd.addTextFlag("rootacct", "The name of the root credentials for an AWS account").markRequired();
  cmd.addTextFlag("accountname", "The friendly name of the AWS account.").markRequired();
  cmd.addTextFlag("accountpassword", "Password to store in Cyberark for the account").markRequired();
  cmd.addTextFlag("accountnum", "The 12 digit account number for the AWS account").markRequired();
}

void runCreateAccount(const Invocation&) { logFatal("createaccount is not available yet"); }

}  // namespace morvath::cmd

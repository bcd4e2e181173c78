#include "cmd/commands.hpp"
#include "core/log.hpp"

namespace morvath::cmd {

void registerPutMfa(Command& root) {
  Command& cmd = root.addCommand(
      {.name = "putmfa",
       .shortHelp = "Puts the MFA information for an account into CyberArk",
       .longHelp = "This command will look on all active screens for QR Codes that\n\tcontain TOTP codes and "
                   "read the information stored in the code.  It will\n\tstore the code within Cyberark and "
                   "used the metadata information to determine\n\tthe safe, the name etc that the TOTP code "
                   "supports.\n\t\n\tThe QR code must be visible on the screen for this to work or be passed "
                   "in as a\n\ttext string via flags on the the command line.",
       .action = runPutMfa});
  cmd.addTextFlag("mfasecret", "MFA secret token for TOTP generation");
  cmd.addBoolFlag("single", "MFA value is for a non-standard single value without a matching password pair")
      .shortForm('1');
}

void runPutMfa(const Invocation&) { logFatal("putmfa is not available yet"); }

}  // namespace morvath::cmd

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cmd/end_run.hpp"
#include "cyberark/requests.hpp"
#include "cyberark/vault.hpp"

// The run's one vault client, built from the settings, logged on for the
// action and logged off when the action ends, however it ends.
namespace morvath::cmd {

class Command;

// --reason and --ticket-id, bound to the reason and ticketid settings that go
// into a retrieval.
void addAccessReasonFlags(Command& command);

// The client settings from the settings store. A missing cyberarkurl or
// username, a password that is neither set nor can be asked for, an unknown
// authtype or a bad timeout ends the process naming the setting, before
// any connection.
cyberark::VaultSettings vaultSettingsOrEnd();

// The vault's RADIUS challenge asked on the terminal without echo; nullopt
// when standard input is not a terminal.
std::optional<std::string> answerChallengeOrEnd(std::string_view prompt);

// A logon's questions asked on the terminal: secrets without echo, a choice
// by number, notices on standard output, and a code typed while an approval
// elsewhere is awaited. Without a terminal nothing is asked.
cyberark::LogonDialog terminalDialog();

// Logged on from construction to destruction: a failed logon ends the
// process; the logoff runs after success, after a fatal error and after an
// interrupted code loop alike, and a failed logoff is only a debug line.
class VaultSession {
 public:
  VaultSession();
  explicit VaultSession(cyberark::VaultSettings settings);
  ~VaultSession();
  VaultSession(const VaultSession&) = delete;
  VaultSession& operator=(const VaultSession&) = delete;

  cyberark::Vault& vault() { return vault_; }
  // What the operations take: the user, the base address and this client.
  cyberark::AuthToken token() { return {vault_.settings().user, vault_.url(""), &vault_}; }

 private:
  cyberark::Vault vault_;
};

}  // namespace morvath::cmd

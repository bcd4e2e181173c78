#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/secret.hpp"
#include "core/session_keyring.hpp"
#include "cyberark/vault.hpp"

// A session kept beyond one command in the user's session keyring, so that
// the next commands go on with it without a logon.
namespace morvath::cyberark {

// A session kept in the session keyring by an earlier command.
struct KeptSession {
  SessionKey key;
  SessionToken session;
};

// The payload a session is kept as: a version line, the scheme, the
// Identity host, the token's end in seconds since the epoch (0: unknown),
// then the token.
Secret keptSessionPayload(const SessionToken& session);
// The session a payload holds; nullopt for anything this version did not
// write: another version, a line missing, a token that cannot go into a
// header, a scheme other than none or one word, an Identity host that is no
// https:// address, an end that is no time the clock can hold.
std::optional<SessionToken> sessionFromKeptPayload(std::string_view payload);

// The name a kept session goes by: the logon method, the user and the vault's
// address, so that no other vault, user or method is ever sent its token.
std::string keptSessionName(const VaultSettings& settings);
// Where sessions are kept, for the operator; an error when the keyring the
// next command will search cannot be used.
Result<std::string> sessionKeepingPlace();
// The session kept for these settings, still within its time; an unreadable
// one or one past its end is forgotten. An error when the keyring cannot be used.
Result<std::optional<KeptSession>> keptSessionFor(const VaultSettings& settings);
// The token kept now under these settings' name, if any.
std::optional<Secret> keptToken(const VaultSettings& settings);
// Keeps the session for the next commands for the sessionidle time, never
// past the token's own end: when it will end unused, or why it is not kept.
Result<std::chrono::system_clock::time_point> keepSession(const VaultSettings& settings,
                                                          const SessionToken& session);
// Forgets the session kept under these settings' name, if any.
void forgetKeptSession(const VaultSettings& settings);
// Ends a kept session at the vault (or at Identity) and then forgets it;
// false when the vault had already ended it. A logoff that failed otherwise
// leaves it kept, to be ended by a later logoff.
Result<bool> endKeptSession(const VaultSettings& settings, KeptSession kept);

}  // namespace morvath::cyberark

#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cache/cache.hpp"
#include "core/result.hpp"
#include "core/secret.hpp"
#include "cyberark/logon/logon_method.hpp"
#include "cyberark/logon/prompted.hpp"
#include "http/http_settings.hpp"
#include "http/request.hpp"
#include "http/transport.hpp"

// The vault client of one run: the HTTPS connection, the logon token and the
// settings every vault operation needs, in one object built by the command
// layer from the settings and handed to the operations.
namespace morvath::cyberark {

// The most an answer may hold, refused as it arrives so that a vault cannot
// make the run hold more.
inline constexpr std::size_t kAnswerLimit = std::size_t{1} << 20;        // any answer but these
inline constexpr std::size_t kListingPageLimit = std::size_t{64} << 20;  // one page of a listing
inline constexpr std::size_t kLogonAnswerLimit = std::size_t{64} << 10;  // a logon answer
inline constexpr std::size_t kTokenLimit = 4096;                         // the token in it
using http::kDeadlineTimeouts;
// The most a logoff may take once the run was interrupted.
inline constexpr std::chrono::seconds kLogoffAfterInterruption{3};

// The defaults of the vault's settings, each written here only.
inline constexpr std::string_view kDefaultAuthType = "ldap";
inline constexpr std::string_view kDefaultDiscoveryUrl = "https://platform-discovery.cyberark.cloud";
inline constexpr std::string_view kDefaultMachine = "127.0.0.1";
inline constexpr std::string_view kDefaultConsoleAddress = "console.aws.amazon.com";
inline constexpr std::chrono::seconds kDefaultSessionIdle{300};

// "1 MiB", "64 KiB", "1500 bytes": a size as the operator reads it.
std::string readableSize(std::size_t bytes);

struct VaultSettings {
  std::string address;  // cyberarkurl: https://host[:port][/prefix], with or without /PasswordVault
  std::string user;
  std::string password;  // for RADIUS also "password,passcode"
  AuthType authType = AuthType::Ldap;
  // The Identity tenant (https://<tenant>.id.cyberark.cloud); empty: found
  // through discoveryUrl for a Privilege Cloud address.
  std::string identityUrl;
  std::string discoveryUrl{kDefaultDiscoveryUrl};
  std::string caBundle;                  // PEM file of trusted authorities; empty: the system's store
  http::HttpSettings http;               // the timeout of every request
  std::string machine{kDefaultMachine};  // Machine of a retrieval
  std::string consoleAddress{kDefaultConsoleAddress};
  std::string safe;
  std::string reason;  // empty: the fixed reason text
  std::string ticketingSystem;
  std::string ticketId;
  // How long the command layer keeps a session for later commands while it
  // is not used; 0: none is kept, every command logs on and off.
  std::chrono::seconds sessionIdle{0};
  // The operator asks to change the vault password at this logon (LDAP and
  // CyberArk logons): the new one comes from the dialog's newPassword.
  bool changePassword = false;
  bool noCache = false;        // listings and lookups ask the vault, never the cached list
  cache::CacheSettings cache;  // where the account list is kept
};

// The base address the endpoint paths are appended to: the address without a
// trailing "/" or "/PasswordVault". An address that does not begin with
// https:// or names no host is refused, naming the cyberarkurl setting.
Result<std::string> baseAddress(std::string_view address);

using HttpMethod = http::Method;
using http::Delivery;

struct Answer {
  long status = 0;
  std::string body;
};

// The answer to a RADIUS challenge, asked with the vault's prompt; nobody
// answers without a terminal.
using ChallengeAnswer = std::function<Prompted<std::string>(std::string_view prompt)>;

// What a logon may need from the operator. Any member may be empty: the logon
// then fails where it would have needed it, saying what to do instead. The
// members throw nothing: an interrupted prompt ends the logon with an error.
struct LogonDialog {
  // A secret typed without echo after the prompt (a RADIUS passcode, an
  // Identity password or code).
  ChallengeAnswer answer{};
  // The index of the choice the operator made.
  std::function<Prompted<std::size_t>(std::string_view question, std::span<const std::string> choices)>
      choose{};
  // Tells the operator what to do elsewhere (open a link, approve a push).
  std::function<void(std::string_view text)> notice{};
  // A new password for the user, asked twice without echo after `why` (the
  // vault's words when it will not log on until the password is changed).
  std::function<Prompted<std::string>(std::string_view why)> newPassword{};
  // A code typed instead while the logon waits for an approval elsewhere:
  // returns it, or nobody once `wait` passed without one.
  std::function<Prompted<std::string>(std::chrono::milliseconds wait)> codeWhileWaiting{};
};

// How a session is told apart from others and how long it may be used.
struct SessionToken {
  Secret token;
  std::string scheme;        // put before the token in Authorization: "" or "Bearer "
  std::string identityBase;  // the Identity host that issued it; empty for the vault's own logons
  // When the issuer stops taking it; nullopt when it did not say.
  std::optional<std::chrono::system_clock::time_point> expires;
};

class LogonLink;
class LogonUnit;

class Vault {
 public:
  // Refuses an unusable address before any connection.
  static Result<Vault> open(VaultSettings settings);

  Vault(Vault&&) noexcept;
  Vault& operator=(Vault&&) noexcept;
  ~Vault();

  const VaultSettings& settings() const { return settings_; }
  // base + path; `path` begins with "/PasswordVault/".
  std::string url(std::string_view path) const { return base_ + std::string(path); }
  bool loggedOn() const { return !session_.token.empty(); }

  // Logs on with the unit of the settings' method (cyberark/logon): the
  // vault's own logon answering RADIUS challenges (at most three), an
  // Identity logon answering its challenges, or an Identity platform token.
  // A change of the password (changePassword) where the method cannot make
  // one is refused before anything is sent. Succeeds only with a token that
  // is printable ASCII of at most kTokenLimit bytes.
  Result<void> logon(const LogonDialog& dialog);
  Result<void> logon(const ChallengeAnswer& answer = {}) { return logon(LogonDialog{.answer = answer}); }
  // Ends the session where the logon opened it: at the vault, and for an
  // Identity token at Identity too, on the same connection; the token is
  // dropped whatever the answer. Nothing to do when not logged on. It is
  // sent even after an interruption, then within kLogoffAfterInterruption.
  Result<void> logoff();
  // The session's token and what goes with it, for keeping it beyond the run.
  const SessionToken& session() const { return session_; }
  // Goes on with a session kept from an earlier run: no logon is sent.
  // When the vault answers a request with 401 or PASWS006E (the token ended:
  // its lifetime, the vault's idle limit), the token is dropped and, once a
  // run, a fresh logon is made, for a kept session through `dialog`, else
  // only where it needs no terminal (a password setting, oauth2); the request
  // is then sent once more, a change included: the vault refused it before
  // applying it. A token refused again is dropped, neither kept nor logged off.
  void resume(SessionToken kept, const LogonDialog& dialog);

  // One request with the token; `path` begins with "/PasswordVault/". Every
  // status comes back as an Answer: deciding what it means is the caller's.
  // A GET is tried again, twice at most, after a connection failure or reset
  // and after 502, 503 and 504. Other methods are sent exactly once: a
  // transport failure or timeout of one that changes the vault (a POST of
  // Delivery::OnceChanges, every PATCH and DELETE) has outcomeUnknown set.
  // Once the run is interrupted (core/interruption) nothing more is sent, and
  // a request in flight is abandoned: an error of kind Interrupted, with
  // outcomeUnknown when it changes the vault and was sent.
  // An answer larger than its limit (`limit` for a GET, kAnswerLimit for the
  // others) is not read further, and an error.
  Result<Answer> get(std::string_view path, std::size_t limit = kAnswerLimit);
  Result<Answer> post(std::string_view path, std::string_view body,
                      Delivery delivery = Delivery::OnceChanges);
  Result<Answer> patch(std::string_view path, std::string_view body);
  Result<Answer> remove(std::string_view path);

 private:
  // One request as it goes out.
  struct Outgoing {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::string_view body{};
    bool withToken = true;
    Delivery delivery = Delivery::Once;
    std::size_t limit = kAnswerLimit;
    std::string_view contentType = "application/json";
    std::vector<std::string> headers{};  // further header lines
    bool mayLogOnAgain = false;          // a refused resumed token is replaced by a fresh logon
  };

  Vault(VaultSettings settings, std::string base);
  http::Exchange send(const Outgoing& outgoing);
  Result<Answer> request(const Outgoing& outgoing);
  Result<Answer> request(HttpMethod method, std::string_view path, std::string_view body, bool withToken,
                         Delivery delivery, std::size_t limit = kAnswerLimit);
  // How the logon unit reaches the vault and Identity.
  LogonLink link();
  // Whether a token the vault refused may be replaced by one fresh logon.
  bool canLogOnAgain() const;
  Result<Answer> afterRefusedToken(const Outgoing& outgoing);

  VaultSettings settings_;
  std::string base_;
  std::unique_ptr<LogonUnit> unit_;  // logs on as the settings' authtype says
  SessionToken session_;
  bool resumed_ = false;
  bool freshLogonDone_ = false;  // the run's one logon after a refused token was made
  LogonDialog dialog_;           // of the last logon or resumption, for a fresh logon later
  bool loggingOff_ = false;
  http::Transport transport_;
};

}  // namespace morvath::cyberark

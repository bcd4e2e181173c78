#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cache/cache.hpp"
#include "core/result.hpp"
#include "cyberark/curl_handle.hpp"

// The vault client of one run: the HTTPS connection, the logon token and the
// settings every vault operation needs, in one object built by the command
// layer from the settings and handed to the operations.
namespace morvath::cyberark {

enum class AuthType { Ldap, CyberArk, Radius };

// "ldap", "cyberark" or "radius" in any case; nullopt for anything else.
std::optional<AuthType> parseAuthType(std::string_view text);

// The most an answer may hold, refused as it arrives so that a vault cannot
// make the run hold more.
inline constexpr std::size_t kAnswerLimit = std::size_t{1} << 20;        // any answer but these
inline constexpr std::size_t kListingPageLimit = std::size_t{64} << 20;  // one page of a listing
inline constexpr std::size_t kLogonAnswerLimit = std::size_t{64} << 10;  // a logon answer
inline constexpr std::size_t kTokenLimit = 4096;                         // the token in it
// A request ends after this many times the timeout even while bytes trickle in.
inline constexpr int kDeadlineTimeouts = 4;
// The most a logoff may take once the run was interrupted.
inline constexpr std::chrono::seconds kLogoffAfterInterruption{3};

// "1 MiB", "64 KiB", "1500 bytes": a size as the operator reads it.
std::string readableSize(std::size_t bytes);

struct VaultSettings {
  std::string address;  // cyberarkurl: https://host[:port][/prefix], with or without /PasswordVault
  std::string user;
  std::string password;  // for RADIUS also "password,passcode"
  AuthType authType = AuthType::Ldap;
  std::string caBundle;  // PEM file of trusted authorities; empty: the system's store
  // Bounds connecting and any stretch without progress, per request; the
  // whole request is bounded by kDeadlineTimeouts times it.
  std::chrono::seconds timeout{30};
  std::string machine = "127.0.0.1";  // Machine of a retrieval
  std::string consoleAddress = "console.aws.amazon.com";
  std::string safe;
  std::string reason;  // empty: the fixed reason text
  std::string ticketingSystem;
  std::string ticketId;
  bool noCache = false;        // listings and lookups ask the vault, never the cached list
  cache::CacheSettings cache;  // where the account list is kept
};

// The base address the endpoint paths are appended to: the address without a
// trailing "/" or "/PasswordVault". An address that does not begin with
// https:// or names no host is refused, naming the cyberarkurl setting.
Result<std::string> baseAddress(std::string_view address);

enum class HttpMethod { Get, Post, Patch, Delete };

struct Answer {
  long status = 0;
  std::string body;
};

// The answer to a RADIUS challenge, asked with the vault's prompt; nullopt
// when nobody can answer (no terminal).
using ChallengeAnswer = std::function<std::optional<std::string>(std::string_view prompt)>;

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
  bool loggedOn() const { return !token_.empty(); }

  // Logs on with the settings' method, answering RADIUS challenges (at most
  // three) through `answer`. Succeeds only with a JSON string token.
  Result<void> logon(const ChallengeAnswer& answer = {});
  // Ends the session on the same connection; the token is dropped whatever
  // the vault answers. Nothing to do when not logged on. It is sent even after
  // an interruption, then within kLogoffAfterInterruption.
  Result<void> logoff();

  // One request with the token; `path` begins with "/PasswordVault/". Every
  // status comes back as an Answer: deciding what it means is the caller's.
  // A GET is tried again, twice at most, after a connection failure or reset
  // and after 502, 503 and 504. Other methods are sent exactly once: a
  // transport failure or timeout of one that changes the vault (a POST unless
  // `changesVault` is false, every PATCH and DELETE) has outcomeUnknown set.
  // Once the run is interrupted (core/interruption) nothing more is sent, and
  // a request in flight is abandoned: an error of kind Interrupted, with
  // outcomeUnknown when it changes the vault and was sent.
  // An answer larger than its limit (`limit` for a GET, kAnswerLimit for the
  // others) is not read further, and an error.
  Result<Answer> get(std::string_view path, std::size_t limit = kAnswerLimit);
  Result<Answer> post(std::string_view path, std::string_view body, bool changesVault = true);
  Result<Answer> patch(std::string_view path, std::string_view body);
  Result<Answer> remove(std::string_view path);

  struct Exchange;  // one try of a request (internal)

 private:
  Vault(VaultSettings settings, std::string base);
  Exchange send(HttpMethod method, const std::string& url, std::string_view body, bool withToken,
                std::size_t limit);
  Result<Answer> request(HttpMethod method, std::string_view path, std::string_view body, bool withToken,
                         bool changesVault, std::size_t limit = kAnswerLimit);
  Result<Answer> logonRequest(std::string_view path, std::string_view password);

  VaultSettings settings_;
  std::string base_;
  std::string token_;
  bool loggingOff_ = false;
  CurlHandle curl_;
};

}  // namespace morvath::cyberark

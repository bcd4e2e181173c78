#include "cyberark/kept_session.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/ascii.hpp"
#include "cyberark/answer.hpp"
#include "cyberark/logon/identity_address.hpp"

namespace morvath::cyberark {

std::string keptSessionName(const VaultSettings& settings) {
  const std::string_view method = logonMethodFor(settings.authType).name;
  const auto base = baseAddress(settings.address);
  return "morvath:" + std::string(method) + ":" + asciiLower(settings.user) + "@" +
         (base ? base.value() : settings.address);
}

namespace {

constexpr std::string_view kPayloadVersion = "morvath-session 1";
// The system clock holds no time past 2262 (nanoseconds in 64 bits): a
// later end would wrap its arithmetic, and is no end.
constexpr long long kLatestEnd = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::time_point::max().time_since_epoch())
                                     .count();

// "" or one word and a blank, as the logons put it before a token.
bool usableScheme(std::string_view scheme) {
  if (scheme.empty()) return true;
  if (!scheme.ends_with(' ')) return false;
  scheme.remove_suffix(1);
  return !scheme.empty() && std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

// Whole seconds since the epoch, digits only.
std::optional<long long> endSeconds(std::string_view digits) {
  if (digits.empty() || digits.size() > 11 || !std::all_of(digits.begin(), digits.end(), isAsciiDigit))
    return std::nullopt;
  const long long seconds = std::stoll(std::string(digits));
  if (seconds > kLatestEnd) return std::nullopt;
  return seconds;
}

// How long a session may stay unused: the idle limit, and never past the token's own end.
std::chrono::seconds keptFor(const SessionToken& session, std::chrono::seconds idle) {
  if (!session.expires) return idle;
  const auto left =
      std::chrono::duration_cast<std::chrono::seconds>(*session.expires - std::chrono::system_clock::now());
  return std::min(idle, left);
}

}  // namespace

Secret keptSessionPayload(const SessionToken& session) {
  const long long expires =
      session.expires
          ? std::chrono::duration_cast<std::chrono::seconds>(session.expires->time_since_epoch()).count()
          : 0;
  Secret payload(std::string(kPayloadVersion) + "\n" + session.scheme + "\n" + session.identityBase + "\n" +
                 std::to_string(expires) + "\n");
  payload.append(session.token.view());
  return payload;
}

std::optional<SessionToken> sessionFromKeptPayload(std::string_view payload) {
  std::string_view lines[4];
  for (auto& line : lines) {
    const auto end = payload.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    line = payload.substr(0, end);
    payload.remove_prefix(end + 1);
  }
  const auto& [version, scheme, identityBase, end] = lines;
  if (version != kPayloadVersion || !isUsableToken(payload) || !usableScheme(scheme)) return std::nullopt;
  // The logoff sends the token there: nowhere but to an https:// host.
  if (!identityBase.empty() && httpsAddress(identityBase) != identityBase) return std::nullopt;
  const std::optional<long long> seconds = endSeconds(end);
  if (!seconds) return std::nullopt;
  SessionToken session;
  session.scheme = std::string(scheme);
  session.identityBase = std::string(identityBase);
  if (*seconds > 0) session.expires = std::chrono::system_clock::time_point(std::chrono::seconds(*seconds));
  session.token = Secret(payload);
  return session;
}

Result<std::optional<KeptSession>> keptSessionFor(const VaultSettings& settings) {
  const std::string name = keptSessionName(settings);
  auto found = SessionKey::find(name);
  if (!found) return found.error();
  if (!found.value()) return std::optional<KeptSession>{};
  auto payload = found.value()->read();
  std::optional<SessionToken> session =
      payload ? sessionFromKeptPayload(payload.value().view()) : std::nullopt;
  if (!session || keptFor(*session, settings.sessionIdle).count() <= 0) {
    // Unreadable, or past the token's end: of no use to anyone.
    found.value()->forget();
    return std::optional<KeptSession>{};
  }
  return std::optional<KeptSession>(KeptSession{*found.value(), std::move(*session)});
}

Result<std::chrono::system_clock::time_point> keepSession(const VaultSettings& settings,
                                                          const SessionToken& session) {
  const std::chrono::seconds lasts = keptFor(session, settings.sessionIdle);
  if (lasts.count() <= 0)
    return errorOf(Error::Kind::System, "the token ends before the session could be used again");
  const Secret payload = keptSessionPayload(session);
  if (auto kept = SessionKey::store(keptSessionName(settings), payload.view(), lasts); !kept)
    return kept.error();
  return std::chrono::system_clock::now() + lasts;
}

Result<bool> endKeptSession(const VaultSettings& settings, KeptSession kept) {
  auto opened = Vault::open(settings);
  if (!opened) return opened.error();
  Vault vault = std::move(opened).value();
  vault.resume(std::move(kept.session), {});
  auto logoff = vault.logoff();
  // Forgotten only once the vault has confirmed that the session ended (or
  // had ended before): a vault that cannot be reached now can be later.
  if (logoff) {
    kept.key.forget();
    return true;
  }
  const Error& error = logoff.error();
  if (error.status == 401 || error.code == "PASWS006E") {
    kept.key.forget();
    return false;
  }
  Error failed = error;
  addHint(failed, "the session is still kept; run 'morvath logoff' again once the vault answers");
  return failed;
}

// The token kept now under these settings' name, if any.
std::optional<Secret> keptToken(const VaultSettings& settings) {
  auto found = SessionKey::find(keptSessionName(settings));
  if (!found || !found.value()) return std::nullopt;
  auto payload = found.value()->read();
  if (!payload) return std::nullopt;
  auto session = sessionFromKeptPayload(payload.value().view());
  if (!session) return std::nullopt;
  return std::move(session->token);
}

Result<std::string> sessionKeepingPlace() {
  auto home = SessionKey::home();
  if (!home) return home.error();
  return home.value().where;
}

void forgetKeptSession(const VaultSettings& settings) {
  if (auto kept = SessionKey::find(keptSessionName(settings)); kept && kept.value()) kept.value()->forget();
}

}  // namespace morvath::cyberark

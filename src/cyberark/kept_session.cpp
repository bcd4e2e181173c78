#include "cyberark/kept_session.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/ascii.hpp"
#include "cyberark/answer.hpp"

namespace morvath::cyberark {

std::string keptSessionName(const VaultSettings& settings) {
  const std::string_view method = logonMethodFor(settings.authType).name;
  const auto base = baseAddress(settings.address);
  return "morvath:" + std::string(method) + ":" + asciiLower(settings.user) + "@" +
         (base ? base.value() : settings.address);
}

namespace {

// The payload of a kept session: a version line, the scheme, the Identity
// host, the token's end in seconds since the epoch (0: unknown), the token.
constexpr std::string_view kPayloadVersion = "morvath-session 1";

Secret sessionPayload(const SessionToken& session) {
  const long long expires =
      session.expires
          ? std::chrono::duration_cast<std::chrono::seconds>(session.expires->time_since_epoch()).count()
          : 0;
  Secret payload(std::string(kPayloadVersion) + "\n" + session.scheme + "\n" + session.identityBase + "\n" +
                 std::to_string(expires) + "\n");
  payload.append(session.token.view());
  return payload;
}

std::optional<SessionToken> sessionFromPayload(std::string_view payload) {
  std::string_view lines[4];
  for (auto& line : lines) {
    const auto end = payload.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    line = payload.substr(0, end);
    payload.remove_prefix(end + 1);
  }
  if (lines[0] != kPayloadVersion || !isUsableToken(payload)) return std::nullopt;
  SessionToken session;
  session.scheme = std::string(lines[1]);
  session.identityBase = std::string(lines[2]);
  char* end = nullptr;
  const std::string expires(lines[3]);
  const long long seconds = std::strtoll(expires.c_str(), &end, 10);
  // Past the year 2286 a time point of the system clock wraps: such an end is no end.
  if (*end != '\0' || seconds < 0 || seconds >= 10'000'000'000LL) return std::nullopt;
  if (seconds > 0) session.expires = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
  session.token = Secret(payload);
  return session;
}

// How long a session may stay unused: the idle limit, and never past the token's own end.
std::chrono::seconds keptFor(const SessionToken& session, std::chrono::seconds idle) {
  if (!session.expires) return idle;
  const auto left =
      std::chrono::duration_cast<std::chrono::seconds>(*session.expires - std::chrono::system_clock::now());
  return std::min(idle, left);
}

}  // namespace

Result<std::optional<KeptSession>> keptSessionFor(const VaultSettings& settings) {
  const std::string name = keptSessionName(settings);
  auto found = SessionKey::find(name);
  if (!found) return found.error();
  if (!found.value()) return std::optional<KeptSession>{};
  auto payload = found.value()->read();
  std::optional<SessionToken> session = payload ? sessionFromPayload(payload.value().view()) : std::nullopt;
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
  const Secret payload = sessionPayload(session);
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
  auto session = sessionFromPayload(payload.value().view());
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

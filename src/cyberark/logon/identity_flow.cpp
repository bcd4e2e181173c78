/*
 * Holds the shared middle of an Identity logon: building requests, posting a step, turning the
 * last answer into a session, and ending that session. A step goes through postStep, which reads
 * the reply and wipes its body, and tokenFrom then moves the token into a SessionToken. The
 * address kept in that session is what later tells the logoff where to find Identity.
 */
#include "cyberark/logon/identity_flow.hpp"

#include "core/json_string.hpp"
#include "core/secret.hpp"
#include "cyberark/answer.hpp"
#include "cyberark/logon/token_lifetime.hpp"

namespace morvath::cyberark {
namespace {

// An approval elsewhere may take this many times the timeout setting.
constexpr int kApprovalTimeouts = 10;

}  // namespace

LogonRequest identityRequest(std::string url, std::string_view body, bool withToken) {
  return LogonRequest{.url = std::move(url),
                      .body = body,
                      .withToken = withToken,
                      .headers = {"X-IDAP-NATIVE-CLIENT: true", "OobIdPAuth: true"}};
}

std::chrono::steady_clock::time_point approvalDeadline(const Flow& flow) {
  // Counted from the moment of the call, so callers keep the result for the whole wait. A timeout
  // of 30 seconds allows 300.
  return std::chrono::steady_clock::now() + kApprovalTimeouts * flow.settings.http.timeout;
}

long long approvalSeconds(const Flow& flow) {
  return static_cast<long long>(kApprovalTimeouts * flow.settings.http.timeout.count());
}

Result<IdentityAnswer> postStep(const Flow& flow, std::string_view path, std::string_view body) {
  Result<Answer> reply = flow.post(path, body);
  if (!reply) return reply.error();
  Answer& got = reply.value();
  auto answer = readIdentityAnswer(got.body);
  if (!answer) {
    // The error is built from the body, so the wipe has to come after it. The kind is set to Logon
    // whatever answerError chose, and an empty message is filled in.
    Error error = answerError(HttpMethod::Post, flow.url(path), got, "an Identity answer");
    if (error.message.empty()) error.message = "an answer that is not an Identity answer";
    error.kind = Error::Kind::Logon;
    wipeString(got.body);
    return error;
  }
  wipeString(got.body);
  return std::move(*answer);
}

Result<SessionToken> tokenFrom(const Flow& flow, IdentityAnswer& done, std::string_view path) {
  if (!isUsableToken(done.token.view()))
    return withRequest(
        errorOf(Error::Kind::Logon, "Logon failed: Identity answered something that is not a token"),
        flow.url(path), 200);
  SessionToken session;
  // Moves the token out, so `done` no longer holds it after this call.
  session.token = std::move(done.token);
  session.scheme = "Bearer ";
  // flow.base is the host after any pod redirect, so the logoff goes to the host that gave the
  // token.
  session.identityBase = flow.base;
  session.expires = tokenEnd(done.lifetime);
  return session;
}

Result<void> logOffAtVaultAndIdentity(const LogonLink& link, const SessionToken& session) {
  // The result is kept, not returned at once, so that a failure at the vault does not stop the
  // logoff at Identity. If both fail, the vault's error is the one reported.
  Result<void> atVault = logOffAtVault(link);
  // An empty identityBase leaves no Identity address to log off at, so the vault's result is
  // final.
  if (session.identityBase.empty()) return atVault;
  const std::string target = session.identityBase + std::string(kLogoutPath);
  Result<Answer> reply = link.send(identityRequest(target, "{}", true));
  if (!atVault) return atVault;
  if (!reply) return reply.error();
  if (!isSuccess(reply.value().status)) return answerError(HttpMethod::Post, target, reply.value(), "");
  return {};
}

Error logonError(std::string summary, std::string hint) {
  Error error = errorOf(Error::Kind::Logon, std::move(summary));
  error.hint = std::move(hint);
  return error;
}

Error withRequest(Error error, std::string_view url, long status) {
  error.method = "Post";
  error.url = std::string(url);
  error.status = status;
  return error;
}

// Keys and values are both quoted: {{"User","ann"},{"Version","1.0"}} gives
// {"User":"ann","Version":"1.0"}, and an empty list gives {}.
std::string jsonObject(std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
  std::string body = "{";
  for (const auto& [key, value] : members) {
    if (body.size() > 1) body += ',';
    body += jsonQuote(key) + ":" + jsonQuote(value);
  }
  return body + "}";
}

}  // namespace morvath::cyberark

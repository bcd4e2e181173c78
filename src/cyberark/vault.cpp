#include "cyberark/vault.hpp"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include "core/ascii.hpp"
#include "core/interruption.hpp"
#include "core/secret.hpp"
#include "core/strprintf.hpp"
#include "cyberark/answer.hpp"
#include "cyberark/logon/logon_unit.hpp"

namespace morvath::cyberark {
namespace {

constexpr std::string_view kPasswordVault = "/PasswordVault";
// Pauses before the second and the third try of a GET; a longer Retry-After
// than the longest is not waited for.
constexpr std::chrono::milliseconds kRetryPauses[] = {std::chrono::milliseconds(500),
                                                      std::chrono::milliseconds(1000)};
constexpr std::chrono::seconds kLongestRetryAfter{10};

bool startsWithFold(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool endsWithFold(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         strncasecmp(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

constexpr std::string_view kInvalidToken = "PASWS006E";

}  // namespace

std::string readableSize(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024, kMiB = kKiB * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return strprintf("%zu MiB", bytes / kMiB);
  if (bytes >= kKiB && bytes % kKiB == 0) return strprintf("%zu KiB", bytes / kKiB);
  return strprintf("%zu bytes", bytes);
}

Result<std::string> baseAddress(std::string_view address) {
  const std::string given(address);
  address = trimBlanks(address);
  constexpr std::string_view scheme = "https://";
  if (!startsWithFold(address, scheme)) {
    return Error{
        .kind = Error::Kind::Setting,
        .message = strprintf("the cyberarkurl setting must begin with https:// (it is \"%s\"): the vault "
                             "password and token are never sent unencrypted",
                             given.c_str())};
  }
  address.remove_prefix(scheme.size());
  while (address.ends_with('/')) address.remove_suffix(1);
  if (endsWithFold(address, kPasswordVault)) address.remove_suffix(kPasswordVault.size());
  while (address.ends_with('/')) address.remove_suffix(1);
  const std::string_view host = address.substr(0, address.find('/'));
  if (host.empty() || address.find_first_of("?# ") != std::string_view::npos) {
    return Error{
        .kind = Error::Kind::Setting,
        .message = strprintf("the cyberarkurl setting names no usable vault address: \"%s\"", given.c_str())};
  }
  return std::string(scheme) + std::string(address);
}

Result<Vault> Vault::open(VaultSettings settings) {
  auto base = baseAddress(settings.address);
  if (!base) return base.error();
  return Vault(std::move(settings), std::move(base).value());
}

Vault::Vault(VaultSettings settings, std::string base)
    : settings_(std::move(settings)),
      base_(std::move(base)),
      unit_(makeLogonUnit(settings_.authType)),
      transport_(http::TransportOptions{.caBundle = settings_.caBundle, .cookies = true}) {}
Vault::Vault(Vault&&) noexcept = default;
Vault& Vault::operator=(Vault&&) noexcept = default;
Vault::~Vault() { wipeString(settings_.password); }

http::Exchange Vault::send(const Outgoing& outgoing) {
  http::Request request{.method = outgoing.method,
                        .url = outgoing.url,
                        .body = outgoing.body,
                        .limit = outgoing.limit,
                        .delivery = outgoing.delivery,
                        // After an interruption the logoff gets a short while, not the full timeout.
                        .timeout = loggingOff_ && interruption() != 0
                                       ? std::min(settings_.http.timeout, kLogoffAfterInterruption)
                                       : settings_.http.timeout,
                        .interruptible = !loggingOff_,
                        .keptHeader = "Retry-After"};
  request.headers.emplace_back("Content-Type: " + std::string(outgoing.contentType));
  if (outgoing.withToken) {
    Secret authorization("Authorization: " + session_.scheme);
    authorization.append(session_.token.view());
    request.headers.push_back(std::move(authorization));
  }
  for (const std::string& line : outgoing.headers) request.headers.emplace_back(std::string_view(line));
  return transport_.exchange(request);
}

Result<Answer> Vault::request(HttpMethod method, std::string_view path, std::string_view body, bool withToken,
                              Delivery delivery, std::size_t limit) {
  return request(Outgoing{.method = method,
                          .url = url(path),
                          .body = body,
                          .withToken = withToken,
                          .delivery = delivery,
                          .limit = limit,
                          .mayLogOnAgain = withToken});
}

void Vault::resume(SessionToken kept, const LogonDialog& dialog) {
  session_ = std::move(kept);
  dialog_ = dialog;
  resumed_ = true;
}

bool Vault::canLogOnAgain() const {
  if (resumed_) return true;  // the dialog of the run may answer, and says so when it cannot
  // Without a terminal: with what the run holds already.
  return unit_->replacesRefusedTokenUnattended(settings_);
}

Result<Answer> Vault::afterRefusedToken(const Outgoing& outgoing) {
  const bool wasResumed = resumed_;
  freshLogonDone_ = true;
  session_ = SessionToken{};
  if (auto logon = this->logon(LogonDialog(dialog_)); !logon) {
    Error error = logon.error();
    error.context.insert(error.context.begin(),
                         wasResumed
                             ? "The kept session has ended (its time ran out or it was ended at the vault), "
                               "and a new logon failed"
                             : "The vault ended the session during the run, and a new logon failed");
    if (wasResumed) addHint(error, "log on again with 'morvath logon'");
    return error;
  }
  // A request the vault refused for its token was not applied: sent once more.
  return request(outgoing);
}

Result<Answer> Vault::request(const Outgoing& outgoing) {
  const HttpMethod method = outgoing.method;
  const std::string& target = outgoing.url;
  const bool changesVault = outgoing.delivery == Delivery::OnceChanges;
  const std::size_t limit = outgoing.limit;
  const bool retried = outgoing.delivery == Delivery::Repeatable;
  const auto interrupted = [&](bool mayHaveApplied) {
    return Error{.kind = Error::Kind::Interrupted,
                 .method = methodWord(method),
                 .url = target,
                 .message = "interrupted by " + signalName(interruption()),
                 .outcomeUnknown = mayHaveApplied};
  };
  for (int attempt = 0;; ++attempt) {
    // Once interrupted, nothing more is sent but the logoff.
    if (!loggingOff_ && interruption() != 0) return interrupted(false);
    http::Exchange exchange = send(outgoing);
    using Outcome = http::Exchange::Outcome;
    // Nothing is known about a request that changes the vault once it was sent.
    if (exchange.outcome == Outcome::Interrupted) return interrupted(changesVault && exchange.sends > 0);
    const bool busy = exchange.outcome == Outcome::Answered &&
                      (exchange.status == 502 || exchange.status == 503 || exchange.status == 504);
    bool again = retried && attempt < 2 && (busy || exchange.resetOrRefused);
    std::chrono::milliseconds pause = again ? kRetryPauses[attempt] : std::chrono::milliseconds(0);
    if (again && busy && !exchange.keptHeader.empty()) {
      char* end = nullptr;
      const long seconds = std::strtol(exchange.keptHeader.c_str(), &end, 10);
      // A wait longer than the longest is not waited for; a date is taken as no advice.
      if (*end == '\0' && seconds >= 0) {
        again = seconds <= kLongestRetryAfter.count();
        pause = std::chrono::seconds(seconds);
      }
    }
    if (again) {
      if (!sleepUnlessInterrupted(pause)) return interrupted(false);
      continue;
    }
    if (exchange.outcome == Outcome::Answered) {
      const bool refusedToken = outgoing.withToken && (exchange.status == 401 || [&] {
                                  const auto object = errorObject(exchange.body);
                                  return object && object->code == kInvalidToken;
                                }());
      if (refusedToken && outgoing.mayLogOnAgain) {
        // One fresh logon a run: a vault that refuses the new token too ends the run.
        if (!freshLogonDone_ && canLogOnAgain()) return afterRefusedToken(outgoing);
        // A token the vault refuses is neither kept nor logged off.
        session_ = SessionToken{};
        resumed_ = false;
      }
      return Answer{exchange.status, std::move(exchange.body)};
    }

    Error error;
    error.method = methodWord(method);
    error.url = target;
    error.outcomeUnknown = changesVault && exchange.sends > 0;
    if (exchange.outcome == Outcome::TooLarge) {
      wipeString(exchange.body);  // it may be a token or a password
      error.kind = Error::Kind::Answer;
      error.status = exchange.status;
      error.message = "answer larger than " + readableSize(limit);
      error.summary = asciiUpper(error.method) + " " + target + ": " + error.message + ", not read further";
      if (error.outcomeUnknown) error.summary += "; the vault may or may not have applied it";
    } else if (exchange.outcome == Outcome::PastDeadline) {
      error.kind = Error::Kind::Timeout;
      error.message = strprintf("the vault's answer did not end within %lld seconds",
                                static_cast<long long>(kDeadlineTimeouts * settings_.http.timeout.count()));
      error.hint =
          strprintf("a request may take %d times the timeout setting (--timeout) in all", kDeadlineTimeouts);
    } else if (exchange.outcome == Outcome::Stalled) {
      error.kind = Error::Kind::Timeout;
      error.message = strprintf("the vault did not answer within %lld seconds",
                                static_cast<long long>(settings_.http.timeout.count()));
      error.hint = "the timeout setting or --timeout allows longer";
    } else {
      error.kind = Error::Kind::Transport;
      error.message = exchange.errorText;
      if (exchange.certificate)
        error.hint =
            "if the vault's certificate comes from your own certificate authority, name its PEM file in "
            "the cacert setting";
    }
    return error;
  }
}

Result<Answer> Vault::get(std::string_view path, std::size_t limit) {
  return request(HttpMethod::Get, path, {}, true, Delivery::Repeatable, limit);
}
Result<Answer> Vault::post(std::string_view path, std::string_view body, Delivery delivery) {
  return request(HttpMethod::Post, path, body, true, delivery);
}
Result<Answer> Vault::patch(std::string_view path, std::string_view body) {
  return request(HttpMethod::Patch, path, body, true, Delivery::OnceChanges);
}
Result<Answer> Vault::remove(std::string_view path) {
  return request(HttpMethod::Delete, path, {}, true, Delivery::OnceChanges);
}

LogonLink Vault::link() {
  return LogonLink(
      [this](const LogonRequest& logon) {
        return request(Outgoing{.method = logon.method,
                                .url = logon.url,
                                .body = logon.body,
                                .withToken = logon.withToken,
                                .delivery = logon.delivery,
                                .limit = logon.limit,
                                .contentType = logon.contentType,
                                .headers = logon.headers});
      },
      base_);
}

Result<void> Vault::logon(const LogonDialog& dialog) {
  session_ = SessionToken{};
  resumed_ = false;
  dialog_ = dialog;
  if (settings_.changePassword && !unit_->changesPassword())
    return errorOf(Error::Kind::Setting, "only LDAP and CyberArk logons can change the vault password");
  auto session = unit_->logon(link(), settings_, dialog);
  if (!session) return session.error();
  session_ = std::move(session).value();
  return {};
}

Result<void> Vault::logoff() {
  if (session_.token.empty()) return {};
  // Sent even after an interruption, within a short while then.
  loggingOff_ = true;
  struct Done {
    bool& loggingOff;
    ~Done() { loggingOff = false; }
  } done{loggingOff_};
  Result<void> ended = unit_->logoff(link(), session_);
  session_ = SessionToken{};
  return ended;
}

}  // namespace morvath::cyberark

#include "http/transport.hpp"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>

#include "core/ascii.hpp"
#include "core/interruption.hpp"
#include "http/curl_global.hpp"
#include "http/wiped_headers.hpp"

namespace morvath::http {
namespace {

// The most of a kept header's value that is kept.
constexpr std::size_t kMostHeaderValue = 256;

// The state of one try, shared with libcurl's callbacks.
struct Try {
  const Request& request;
  Exchange& exchange;
  bool tooLarge = false;
  // The stall watch: the last byte counts seen and when they last moved.
  curl_off_t moved = -1;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastProgress = started;
  bool stalled = false;
  bool pastDeadline = false;
  bool interrupted = false;
};

// Stops reading at once past the limit (a short count ends the transfer), and
// grows the body no further than the limit, so that the buffer itself stays
// within it.
size_t collectBody(char* data, size_t size, size_t count, void* target) {
  auto& one = *static_cast<Try*>(target);
  std::string& body = one.exchange.body;
  const std::size_t limit = one.request.limit;
  const std::size_t bytes = size * count;
  if (bytes > limit - body.size()) {
    one.tooLarge = true;
    return 0;
  }
  if (body.size() + bytes > body.capacity())
    body.reserve(std::min(limit, std::max(body.capacity() * 2, body.size() + bytes)));
  body.append(data, bytes);
  return bytes;
}

// Only the last response's header counts (a proxy's answer to CONNECT comes first).
size_t collectHeader(char* data, size_t size, size_t count, void* target) {
  auto& one = *static_cast<Try*>(target);
  const std::string_view name = one.request.keptHeader;
  const std::string_view line = trimBlanks(std::string_view(data, size * count));
  if (line.starts_with("HTTP/")) one.exchange.keptHeader.clear();
  if (!name.empty() && line.size() > name.size() && line[name.size()] == ':' &&
      strncasecmp(line.data(), name.data(), name.size()) == 0)
    one.exchange.keptHeader =
        std::string(trimBlanks(line.substr(name.size() + 1)).substr(0, kMostHeaderValue));
  return size * count;
}

// libcurl sends a request again on its own when a reused connection turns out
// dead before any answer, even a POST that the peer may already have applied.
// Every request is put on the wire once: a second go is refused.
int onlyOnce(void* target, char*, char*, int, int) {
  return ++static_cast<Try*>(target)->exchange.sends > 1 ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

// Ends a request that made no progress, connecting included, for the whole
// timeout. (libcurl's low-speed limit averages over several seconds and so
// ends a stalled request seconds late.)
int watchProgress(void* target, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                  curl_off_t upNow) {
  auto& one = *static_cast<Try*>(target);
  if (one.request.interruptible && interruption() != 0) {
    one.interrupted = true;
    return 1;
  }
  const auto now = std::chrono::steady_clock::now();
  const curl_off_t moved = downTotal + downNow + upTotal + upNow;
  // A peer that sends a byte now and then never stalls, but is not waited
  // for beyond the deadline either.
  if (now - one.started >= kDeadlineTimeouts * one.request.timeout) {
    one.pastDeadline = true;
    return 1;
  }
  if (moved != one.moved) {
    one.moved = moved;
    one.lastProgress = now;
    return 0;
  }
  if (now - one.lastProgress < one.request.timeout) return 0;
  one.stalled = true;
  return 1;
}

bool resetOrRefused(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return true;
    default:
      return false;
  }
}

void setMethod(CURL* curl, const Request& request) {
  switch (request.method) {
    case Method::Get:
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
      return;
    case Method::Delete:
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
      return;
    case Method::Patch:
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PATCH");
      [[fallthrough]];
    case Method::Post:
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      return;
  }
}

void classify(Exchange& exchange, const Try& one, CURLcode code) {
  using Outcome = Exchange::Outcome;
  exchange.resetOrRefused = false;
  if (one.interrupted) {
    exchange.outcome = Outcome::Interrupted;
  } else if (one.pastDeadline) {
    exchange.outcome = Outcome::PastDeadline;
  } else if (one.stalled) {
    exchange.outcome = Outcome::Stalled;
  } else if (code == CURLE_ABORTED_BY_CALLBACK && exchange.sends > 1) {
    // The second send refused above: the first send's connection closed unanswered.
    exchange.outcome = Outcome::Failed;
    exchange.resetOrRefused = true;
    exchange.errorText = "the connection closed without an answer";
  } else if (one.tooLarge) {
    exchange.outcome = Outcome::TooLarge;
  } else if (code == CURLE_OK) {
    exchange.outcome = Outcome::Answered;
  } else {
    exchange.outcome = Outcome::Failed;
    exchange.resetOrRefused = resetOrRefused(code);
    exchange.certificate = code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE;
  }
  exchange.sends = std::min(exchange.sends, 1);
}

}  // namespace

struct Transport::Handle {
  struct Cleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  };
  std::unique_ptr<CURL, Cleanup> curl;
};

Transport::Transport(TransportOptions options)
    : options_(std::move(options)), handle_(std::make_unique<Handle>()) {
  curlGlobalInit();
  handle_->curl.reset(curl_easy_init());
}
Transport::~Transport() = default;
Transport::Transport(Transport&&) noexcept = default;
Transport& Transport::operator=(Transport&&) noexcept = default;

Exchange Transport::exchange(const Request& request) {
  Exchange exchange;
  CURL* curl = handle_ ? handle_->curl.get() : nullptr;
  if (curl == nullptr) {
    exchange.errorText = "cannot create an HTTP client";
    return exchange;
  }
  Try one{request, exchange};
  WipedHeaders headers;
  for (const Secret& line : request.headers) headers.add(line.str().c_str());
  // No 100-continue round trip before a body. Not for a signed request:
  // libcurl 7.88 names a header removed that way in SignedHeaders, and AWS
  // refuses a signature over a header that is not sent; its bodies stay below
  // the size at which libcurl would add one.
  if (!request.sigv4) headers.add("Expect:");
  char errorText[CURL_ERROR_SIZE] = "";
  const long timeout = static_cast<long>(request.timeout.count());

  // Back to the defaults; the open connection, TLS session and cookies stay.
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.caBundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.caBundle.c_str());
  if (options_.cookies) curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &one);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, onlyOnce);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, &one);
  if (request.sigv4) {
    curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, request.sigv4->provider.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, request.sigv4->keyId.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, request.sigv4->secretKey->str().c_str());
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &one);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &one);
  setMethod(curl, request);

  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &exchange.status);
  exchange.errorText = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
  // Nothing of this request (stack buffers, header list, the key) may stay in the handle.
  curl_easy_reset(curl);
  classify(exchange, one, code);
  return exchange;
}

}  // namespace morvath::http

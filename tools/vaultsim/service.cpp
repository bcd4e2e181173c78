#include "service.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <strings.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "standin/close_connection.hpp"

namespace vaultsim {
namespace {

constexpr const char* accountsPrefix = "/passwordvault/api/accounts/";
constexpr const char* logoffPath = "/passwordvault/api/auth/logoff";
constexpr const char* radiusChallenge = "ITATS542I";
// Our assumption of the vault's code for a password that must be changed at
// logon; clients go by the message, which says so.
constexpr const char* kPasswordExpired = "ITATS012E";
constexpr const char* sessionCookie = "ASP.NET_SessionId";

bool isLogon(const std::string& lowerPath) {
  return lowerPath == "/passwordvault/api/auth/ldap/logon" ||
         lowerPath == "/passwordvault/api/auth/cyberark/logon" ||
         lowerPath == "/passwordvault/api/auth/radius/logon";
}

std::string lower(std::string_view text);

bool isIdentity(const std::string& lowerPath) {
  return lowerPath.starts_with("/security/") || lowerPath == "/oauth2/platformtoken" ||
         lowerPath.starts_with("/api/v2/services/subdomain/");
}

std::string lower(std::string_view text) {
  std::string result(text);
  for (auto& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// Vaults escape "<", ">" and "&" in their JSON answers; outside strings these
// characters cannot occur, so replacing them everywhere is safe.
std::string vaultText(const Json& value) {
  const std::string plain = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string text;
  text.reserve(plain.size());
  for (const char c : plain) {
    switch (c) {
      case '<':
        text += "\\u003c";
        break;
      case '>':
        text += "\\u003e";
        break;
      case '&':
        text += "\\u0026";
        break;
      default:
        text.push_back(c);
    }
  }
  return text;
}

void sendJson(httplib::Response& response, int status, const Json& value) {
  response.status = status;
  response.set_content(vaultText(value), "application/json; charset=utf-8");
}

void sendError(httplib::Response& response, int status, const std::string& code, const std::string& message) {
  sendJson(response, status, Json{{"ErrorCode", code}, {"ErrorMessage", message}});
}

// A refused parameter: the vault's general message, and in Details which
// parameter and why.
void sendInvalidParameter(httplib::Response& response, const std::string& parameter, const std::string& why) {
  sendJson(response, 400,
           Json{{"ErrorCode", "PASWS167E"},
                {"ErrorMessage", "There are some invalid parameters"},
                {"Details",
                 Json::array({Json{
                     {"ErrorCode", "PASWS164E"}, {"ErrorMessage", why}, {"ParameterName", parameter}}})}});
}

// The member's text, found exactly or without regard to case.
std::string member(const Json& object, const std::string& key) {
  if (!object.is_object()) return "";
  auto found = object.find(key);
  if (found == object.end()) {
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (strcasecmp(it.key().c_str(), key.c_str()) == 0) found = it;
    }
  }
  return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

long numberParam(const httplib::Request& request, const char* name, long fallback) {
  for (const auto& [key, value] : request.params) {
    if (strcasecmp(key.c_str(), name) != 0) continue;
    char* end = nullptr;
    const long number = std::strtol(value.c_str(), &end, 10);
    if (end != value.c_str() && *end == '\0') return number;
  }
  return fallback;
}

struct Page {
  std::size_t offset;
  std::size_t limit;
};

Page pageOf(const httplib::Request& request, long defaultLimit) {
  long limit = numberParam(request, "limit", defaultLimit);
  if (limit <= 0) limit = defaultLimit;
  if (limit > 1000) limit = 1000;
  const long offset = std::max(0L, numberParam(request, "offset", 0));
  return Page{static_cast<std::size_t>(offset), static_cast<std::size_t>(limit)};
}

std::string nextLink(const char* base, Page page, std::size_t total) {
  if (page.offset + page.limit >= total) return "";
  return std::string(base) + "?offset=" + std::to_string(page.offset + page.limit) +
         "&limit=" + std::to_string(page.limit);
}

std::string randomBase64(int bytes) {
  std::vector<unsigned char> random(static_cast<std::size_t>(bytes));
  if (RAND_bytes(random.data(), bytes) != 1) return "";
  std::vector<unsigned char> encoded(random.size() / 3 * 4 + 5);
  const int length = EVP_EncodeBlock(encoded.data(), random.data(), bytes);
  return std::string(reinterpret_cast<char*>(encoded.data()), static_cast<std::size_t>(length));
}

// 135 bytes are 180 Base64 characters, the length of real tokens.
std::string newToken() { return randomBase64(135); }

// The value of one cookie in the Cookie header; empty when absent.
std::string cookie(const httplib::Request& request, std::string_view name) {
  const std::string header = request.get_header_value("Cookie");
  std::string_view rest = header;
  while (!rest.empty()) {
    const auto end = rest.find(';');
    std::string_view pair = rest.substr(0, end);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=')
      return std::string(pair.substr(name.size() + 1));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return "";
}

// Scans one JSON string starting at text[at] == '"'; returns the index after it.
std::size_t skipString(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The logon body as sent, member order and escapes untouched, with the value
// of the password member replaced by "***"; nullopt when it is not a flat
// object of members.
std::optional<std::string> maskedLogonBody(std::string_view body) {
  std::string masked;
  std::size_t i = 0;
  const auto copyBlanks = [&] {
    while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) masked.push_back(body[i++]);
  };
  copyBlanks();
  if (i >= body.size() || body[i] != '{') return std::nullopt;
  masked.push_back(body[i++]);
  copyBlanks();
  if (i < body.size() && body[i] == '}') return masked + std::string(body.substr(i));
  while (i < body.size()) {
    if (body[i] != '"') return std::nullopt;
    const std::size_t keyEnd = skipString(body, i);
    if (keyEnd == std::string_view::npos) return std::nullopt;
    const std::string_view key = body.substr(i, keyEnd - i);
    masked.append(key);
    i = keyEnd;
    copyBlanks();
    if (i >= body.size() || body[i] != ':') return std::nullopt;
    masked.push_back(body[i++]);
    copyBlanks();
    std::size_t valueEnd;
    if (i < body.size() && body[i] == '"') {
      valueEnd = skipString(body, i);
    } else {
      valueEnd = body.find_first_of(",} \t\r\n", i);
      if (valueEnd != std::string_view::npos &&
          body.substr(i, valueEnd - i).find_first_of("{[") != std::string_view::npos)
        return std::nullopt;
    }
    if (valueEnd == std::string_view::npos) return std::nullopt;
    const auto decodedKey = Json::parse(key, nullptr, false);
    if (decodedKey.is_string() && (lower(decodedKey.get<std::string>()) == "password" ||
                                   lower(decodedKey.get<std::string>()) == "newpassword")) {
      masked += "\"***\"";
    } else {
      masked.append(body.substr(i, valueEnd - i));
    }
    i = valueEnd;
    copyBlanks();
    if (i >= body.size()) return std::nullopt;
    if (body[i] == '}') return masked + std::string(body.substr(i));
    if (body[i] != ',') return std::nullopt;
    masked.push_back(body[i++]);
    copyBlanks();
  }
  return std::nullopt;
}

bool pathMatches(const Fault& fault, const std::string& method, const std::string& path) {
  if (fault.method != "*" && strcasecmp(fault.method.c_str(), method.c_str()) != 0) return false;
  if (!fault.path.empty() && fault.path.back() == '*') {
    return lower(path).starts_with(lower(std::string_view(fault.path).substr(0, fault.path.size() - 1)));
  }
  return strcasecmp(fault.path.c_str(), path.c_str()) == 0;
}

// Record names are unique within a safe, compared without regard to case.
bool nameTaken(const Vault& vault, const std::string& safe, const std::string& name,
               const std::string& except) {
  return std::any_of(vault.accounts.begin(), vault.accounts.end(), [&](const Account& account) {
    return member(account.record, "id") != except &&
           strcasecmp(member(account.record, "safeName").c_str(), safe.c_str()) == 0 &&
           strcasecmp(member(account.record, "name").c_str(), name.c_str()) == 0;
  });
}

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// A logon answer no client may take as a token.
std::string badToken(const std::string& kind) {
  if (kind == "crlf") return "tok\r\nX-Injected: 1";
  if (kind == "nul") return std::string("tok\0cut", 7);
  return std::string(5000, 'A');
}

// Streams `body` as the answer, followed by blanks up to `size` bytes and in
// pieces of at most `piece` bytes, `pause` apart; the padding is made as it
// goes, so that no answer of any size is held here whole.
void streamBody(httplib::Response& response, std::string body, std::size_t size, std::size_t piece,
                std::chrono::milliseconds pause) {
  const std::size_t total = std::max(size, body.size());
  response.set_content_provider(total, "application/json; charset=utf-8",
                                [body = std::move(body), piece, pause](std::size_t offset, std::size_t length,
                                                                       httplib::DataSink& sink) {
                                  if (pause.count() > 0) std::this_thread::sleep_for(pause);
                                  const std::size_t count = std::min(length, piece);
                                  std::string chunk;
                                  if (offset < body.size()) chunk = body.substr(offset, count);
                                  chunk.resize(count, ' ');
                                  return sink.write(chunk.data(), chunk.size());
                                });
}

}  // namespace

std::optional<Fault> parseFault(std::string_view text) {
  const auto colon = text.find(':');
  const auto equals = text.find('=');
  if (colon == std::string_view::npos || equals == std::string_view::npos || equals < colon)
    return std::nullopt;
  Fault fault{std::string(text.substr(0, colon)), std::string(text.substr(colon + 1, equals - colon - 1)), "",
              "", -1};
  std::string_view action = text.substr(equals + 1);
  if (const auto hash = action.find('#'); hash != std::string_view::npos) {
    const std::string count(action.substr(hash + 1));
    char* end = nullptr;
    fault.remaining = std::strtol(count.c_str(), &end, 10);
    if (count.empty() || *end != '\0' || fault.remaining <= 0) return std::nullopt;
    action = action.substr(0, hash);
  }
  if (const auto at = action.find('@'); at != std::string_view::npos) {
    const std::string skip(action.substr(at + 1));
    char* end = nullptr;
    fault.passing = std::strtol(skip.c_str(), &end, 10);
    if (skip.empty() || *end != '\0' || fault.passing < 0) return std::nullopt;
    action = action.substr(0, at);
  }
  const auto argument = action.find(':');
  fault.kind = std::string(action.substr(0, argument));
  if (argument != std::string_view::npos) fault.argument = std::string(action.substr(argument + 1));
  static const char* kinds[] = {"error",   "html",       "empty", "status",    "busy",     "delay",
                                "drop",    "close",      "hang",  "truncated", "selflink", "token",
                                "endless", "emptypages", "huge",  "drip",      "stale"};
  if (std::find(std::begin(kinds), std::end(kinds), fault.kind) == std::end(kinds)) return std::nullopt;
  const bool needsArgument = fault.kind == "status" || fault.kind == "delay" || fault.kind == "huge" ||
                             fault.kind == "drip" || fault.kind == "token";
  if (needsArgument && fault.argument.empty()) return std::nullopt;
  if (fault.kind == "token" && fault.argument != "crlf" && fault.argument != "nul" &&
      fault.argument != "long")
    return std::nullopt;
  if (fault.path.empty() || fault.path[0] != '/') return std::nullopt;
  return fault;
}

Service::Service(Vault vault, ServiceOptions options)
    : vault_(std::move(vault)), options_(std::move(options)) {
  if (!options_.requestLog.empty()) {
    log_.reset(std::fopen(options_.requestLog.c_str(), "a"));
    if (!log_) throw std::runtime_error("cannot open the request log " + options_.requestLog);
  }
}

void Service::install(httplib::Server& server) {
  const auto bind = [this](const char* method) {
    return [this, method](const httplib::Request& request, httplib::Response& response) {
      handle(method, request, response);
    };
  };
  server.Get(".*", bind("GET"));
  server.Post(".*", bind("POST"));
  server.Patch(".*", bind("PATCH"));
  server.Delete(".*", bind("DELETE"));
  server.Put(".*", bind("PUT"));
  server.set_logger([this](const httplib::Request&, const httplib::Response&) {
    bool limitReached = false;
    {
      std::lock_guard lock(mutex_);
      limitReached = options_.maxRequests > 0 && requests_ >= options_.maxRequests;
    }
    if (limitReached && options_.onLimitReached) options_.onLimitReached();
  });
}

const Fault* Service::takeFault(const std::string& method, const std::string& path) {
  for (auto& fault : options_.faults) {
    if (fault.remaining == 0 || !pathMatches(fault, method, path)) continue;
    if (fault.passing > 0) {
      --fault.passing;
      continue;
    }
    if (fault.remaining > 0) --fault.remaining;
    return &fault;
  }
  return nullptr;
}

void Service::logRequest(const std::string& method, const httplib::Request& request,
                         const std::string& suffix) {
  const std::string peer = request.remote_addr + ":" + std::to_string(request.remote_port);
  auto [entry, added] = connections_.emplace(peer, static_cast<int>(connections_.size()) + 1);
  if (!log_) return;
  std::string line = method + " " + request.target + " conn=" + std::to_string(entry->second);
  const std::string path = lower(request.path);
  if (method == "PATCH") {
    line += " " + request.body;
  } else if (method == "POST" && path.starts_with(accountsPrefix) && path.ends_with("/password/retrieve")) {
    line += " " + request.body;  // reason, ticket and machine; no secret
  } else if (method == "POST" && isLogon(path)) {
    line += " " + maskedLogonBody(request.body).value_or("(unreadable body)");
  }
  // Which logon's token a logoff ends, never the token itself.
  if (const auto token = vault_.tokens.find(request.get_header_value("Authorization"));
      path == logoffPath && token != vault_.tokens.end())
    line += " tok=" + std::to_string(token->second);
  line += suffix + "\n";
  std::fputs(line.c_str(), log_.get());
  std::fflush(log_.get());
}

void Service::handle(const std::string& method, const httplib::Request& request,
                     httplib::Response& response) {
  std::optional<Fault> fault;
  const bool logon = method == "POST" && isLogon(lower(request.path));
  const bool identityRequest = isIdentity(lower(request.path));
  {
    std::lock_guard lock(mutex_);
    ++requests_;
    if (const Fault* found = takeFault(method, request.path)) fault = *found;
    // A logon that gets an answer is logged with it, so that the line can name the token issued.
    const bool answered = !fault || fault->kind == "delay" || fault->kind == "truncated" ||
                          fault->kind == "selflink" || fault->kind == "huge" || fault->kind == "drip";
    if ((!logon && !identityRequest) || !answered) logRequest(method, request);
  }
  const std::string kind = fault ? fault->kind : "";
  if (kind == "delay") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(fault->argument.c_str())));
  } else if (kind == "error") {
    return sendError(response, 500, fault->argument.empty() ? "PASWS999E" : fault->argument,
                     "Injected fault.");
  } else if (kind == "html") {
    response.status = 500;
    response.set_content(
        "<html><head><title>Runtime Error</title></head><body><h1>Server Error</h1></body></html>",
        "text/html");
    return;
  } else if (kind == "empty") {
    response.status = 200;
    return;
  } else if (kind == "status") {
    response.status = std::atoi(fault->argument.c_str());
    return;
  } else if (kind == "busy") {
    response.status = 503;
    response.set_header("Retry-After", fault->argument.empty() ? "0" : fault->argument);
    return;
  } else if (kind == "drop") {
    // The headers promise a body that never comes: the connection closes.
    response.set_content_provider(64, "application/json",
                                  [](size_t, size_t, httplib::DataSink&) { return false; });
    return;
  } else if (kind == "close") {
    standin::closeConnection(request);
    return;
  } else if (kind == "token") {
    return sendJson(response, 200, badToken(fault->argument));
  } else if (kind == "stale") {
    // Success with the record as it was: the change was not made.
    std::lock_guard lock(mutex_);
    const std::string id = request.path.substr(request.path.rfind('/') + 1);
    if (const Account* account = vault_.find(id)) return sendJson(response, 200, account->record);
    return sendError(response, 404, "PASWS165E", "Account " + id + " was not found.");
  } else if (kind == "hang") {
    // Accepted and never answered; the process ends with the thread asleep.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  std::lock_guard lock(mutex_);
  if (logon) {
    const int issued = this->logon(lower(request.path), request, response);
    logRequest(method, request, issued > 0 ? " -> tok=" + std::to_string(issued) : "");
  } else if (identityRequest) {
    logRequest(method, request, identity(method, request, response));
  } else {
    route(method, request, response);
  }
  if (kind == "truncated") {
    // A complete HTTP answer whose JSON body stops halfway.
    response.body.resize(response.body.size() / 2);
  } else if (kind == "selflink") {
    auto page = Json::parse(response.body, nullptr, false);
    if (page.is_object() && page.contains("nextLink")) {
      const Page served = pageOf(request, lower(request.path).ends_with("/safes") ? 25 : 50);
      const std::string target = request.path.substr(std::string_view("/PasswordVault/").size());
      page["nextLink"] =
          target + "?offset=" + std::to_string(served.offset) + "&limit=" + std::to_string(served.limit);
      response.set_content(vaultText(page), "application/json; charset=utf-8");
    }
  } else if (kind == "endless" || kind == "emptypages") {
    // Always a fresh page further on: with the first records again (and the
    // count of the argument, else a billion), or with none.
    const Page served = pageOf(request, 50);
    Json value = Json::array();
    for (std::size_t i = 0; kind == "endless" && i < vault_.accounts.size() && i < served.limit; ++i)
      value.push_back(vault_.accounts[i].record);
    const long count = fault->argument.empty() ? 1000000000L : std::atol(fault->argument.c_str());
    sendJson(response, 200,
             Json{{"value", value},
                  {"count", kind == "endless" ? count : static_cast<long>(vault_.accounts.size())},
                  {"nextLink", "api/Accounts?offset=" + std::to_string(served.offset + served.limit) +
                                   "&limit=" + std::to_string(served.limit)}});
  } else if (kind == "huge" && response.status != 204) {
    streamBody(response, std::move(response.body), std::strtoull(fault->argument.c_str(), nullptr, 10),
               std::size_t{1} << 16, std::chrono::milliseconds(0));
  } else if (kind == "drip" && !response.body.empty()) {
    streamBody(response, std::move(response.body), 0, 1,
               std::chrono::milliseconds(std::atol(fault->argument.c_str())));
  }
}

void Service::route(const std::string& method, const httplib::Request& request, httplib::Response& response) {
  const std::string path = lower(request.path);
  const std::string authorization = request.get_header_value("Authorization");
  if (const auto expiry = vault_.expiries.find(authorization);
      expiry != vault_.expiries.end() && std::chrono::steady_clock::now() >= expiry->second) {
    vault_.tokens.erase(authorization);
    vault_.expiries.erase(expiry);
  }
  if (vault_.tokens.count(authorization) == 0 || tokenWornOut(authorization)) {
    return sendError(response, 401, "PASWS006E", "The session token is missing, invalid or expired.");
  }
  if (path == logoffPath && method == "POST") return logoff(request, response);
  if (path == "/passwordvault/api/accounts") {
    if (method == "GET") return listAccounts(request, response);
    if (method == "POST") return createAccount(request, response);
  }
  if (path == "/passwordvault/api/safes" && method == "GET") return listSafes(request, response);
  if (path.starts_with(accountsPrefix)) {
    const std::string rest = request.path.substr(std::string_view(accountsPrefix).size());
    const auto slash = rest.find('/');
    const std::string id = rest.substr(0, slash);
    const std::string action = slash == std::string::npos ? "" : lower(rest.substr(slash));
    if (action.empty() && method == "GET") return getAccount(id, response);
    if (action.empty() && method == "PATCH") return patchAccount(id, request, response);
    if (action.empty() && method == "DELETE") return deleteAccount(id, response);
    if (action == "/password/retrieve" && method == "POST") return retrievePassword(id, response);
    if (action == "/password/update" && method == "POST") return updatePassword(id, request, response);
  }
  sendError(response, 404, "PASWS041E", "The requested resource " + request.path + " was not found.");
}

int Service::logon(const std::string& path, const httplib::Request& request, httplib::Response& response) {
  const auto body = Json::parse(request.body, nullptr, false);
  if (!body.is_object()) {
    sendError(response, 400, "PASWS167E", "There are some invalid parameters.");
    return 0;
  }
  const std::string name = member(body, "username");
  const std::string password = member(body, "password");
  const auto refuse = [&] {
    sendError(response, 403, "PASWS013E",
              "Failed to logon. Reason: Authentication failure for User " + name + ".");
    return 0;
  };
  const auto known = [&](const std::string& secret) {
    return std::any_of(vault_.users.begin(), vault_.users.end(), [&](const User& user) {
      return !user.name.empty() && strcasecmp(user.name.c_str(), name.c_str()) == 0 &&
             user.password == secret;
    });
  };
  const std::string& passcode = vault_.radiusPasscode;
  if (path.ends_with("/radius/logon") && !passcode.empty()) {
    const std::string session = cookie(request, sessionCookie);
    if (const auto open = challenges_.find(session); !session.empty() && open != challenges_.end()) {
      // The answer to a challenge: the passcode as the password, on the challenge's session.
      Challenge challenge = open->second;
      challenges_.erase(open);
      if (strcasecmp(challenge.user.c_str(), name.c_str()) != 0 || password != passcode) return refuse();
      if (--challenge.roundsLeft > 0) {
        challenges_[session] = challenge;
        sendError(response, vault_.radiusChallengeStatus, radiusChallenge, "Enter next PASSCODE");
        return 0;
      }
    } else if (password.ends_with("," + passcode) &&
               known(password.substr(0, password.size() - passcode.size() - 1))) {
      // password,passcode in one request, as vaults accept
    } else if (known(password)) {
      const std::string fresh = randomBase64(18);
      challenges_[fresh] = Challenge{name, vault_.radiusRounds};
      response.set_header("Set-Cookie",
                          std::string(sessionCookie) + "=" + fresh + "; path=/; secure; HttpOnly");
      sendError(response, vault_.radiusChallengeStatus, radiusChallenge, "Enter PASSCODE");
      return 0;
    } else {
      return refuse();
    }
  } else if (!known(password)) {
    return refuse();
  } else if (!passwordChange(name, body, response)) {
    return 0;
  }
  const std::string token = newToken();
  vault_.tokens[token] = ++vault_.issued;
  sendJson(response, 200, token);
  return vault_.issued;
}

bool Service::tokenWornOut(const std::string& authorization) {
  if (options_.tokenRequests <= 0 || ++tokenUses_[authorization] <= options_.tokenRequests) return false;
  vault_.tokens.erase(authorization);
  vault_.expiries.erase(authorization);
  return true;
}

bool Service::passwordChange(const std::string& name, const Json& body, httplib::Response& response) {
  auto user = std::find_if(vault_.users.begin(), vault_.users.end(),
                           [&](const User& u) { return strcasecmp(u.name.c_str(), name.c_str()) == 0; });
  if (user == vault_.users.end()) return true;
  const Json* newPassword = nullptr;
  for (auto it = body.begin(); it != body.end(); ++it)
    if (strcasecmp(it.key().c_str(), "newPassword") == 0) newPassword = &it.value();
  if (newPassword == nullptr) {
    if (!user->expired) return true;
    sendError(response, 403, kPasswordExpired, "User password has expired. Please set a new password.");
    return false;
  }
  // The vault documents newPassword as the user's new password: whatever it
  // holds becomes the password, under the password policy.
  if (!newPassword->is_string() || newPassword->get<std::string>().size() < 8) {
    sendInvalidParameter(response, "newPassword", "The new password does not meet the password policy.");
    return false;
  }
  if (newPassword->get<std::string>() == user->password) {
    sendInvalidParameter(response, "newPassword", "The new password must differ from the current one.");
    return false;
  }
  user->password = newPassword->get<std::string>();
  user->expired = false;
  return true;
}

void Service::logoff(const httplib::Request& request, httplib::Response& response) {
  vault_.tokens.erase(request.get_header_value("Authorization"));
  sendJson(response, 200, Json::object());
}

void Service::listAccounts(const httplib::Request& request, httplib::Response& response) {
  const Page page = pageOf(request, 50);
  // A vault lists at most MaxDisplayedRecords records and ends the listing
  // there; its count stays the number of all of them.
  const std::size_t listed = options_.maxDisplayedRecords > 0
                                 ? std::min(vault_.accounts.size(), options_.maxDisplayedRecords)
                                 : vault_.accounts.size();
  Json value = Json::array();
  for (std::size_t i = page.offset; i < listed && i < page.offset + page.limit; ++i) {
    value.push_back(vault_.accounts[i].record);
  }
  sendJson(response, 200,
           Json{{"value", value},
                {"count", vault_.accounts.size()},
                {"nextLink", nextLink("api/Accounts", page, listed)}});
}

void Service::listSafes(const httplib::Request& request, httplib::Response& response) {
  const Page page = pageOf(request, 25);
  if (!options_.pagedSafes) {
    // Older vaults: a page chosen by offset and limit, and the Total; no link on.
    Json safes = Json::array();
    for (std::size_t i = page.offset; i < vault_.safes.size() && i < page.offset + page.limit; ++i) {
      const auto& safe = vault_.safes[i];
      safes.push_back(Json{{"SafeUrlId", safe.urlId},
                           {"SafeName", safe.name},
                           {"Description", safe.description},
                           {"Location", safe.location}});
    }
    return sendJson(response, 200, Json{{"Safes", safes}, {"Total", vault_.safes.size()}});
  }
  Json value = Json::array();
  for (std::size_t i = page.offset; i < vault_.safes.size() && i < page.offset + page.limit; ++i) {
    const auto& safe = vault_.safes[i];
    value.push_back(Json{{"safeUrlId", safe.urlId},
                         {"safeName", safe.name},
                         {"safeNumber", i + 2},
                         {"description", safe.description},
                         {"location", safe.location},
                         {"managingCPM", ""},
                         {"numberOfVersionsRetention", 5},
                         {"olacEnabled", false}});
  }
  sendJson(response, 200,
           Json{{"value", value},
                {"count", vault_.safes.size()},
                {"nextLink", nextLink("api/Safes", page, vault_.safes.size())}});
}

void Service::createAccount(const httplib::Request& request, httplib::Response& response) {
  const auto body = Json::parse(request.body, nullptr, false);
  if (!body.is_object()) return sendError(response, 400, "PASWS167E", "There are some invalid parameters.");
  const std::string safeName = member(body, "safeName");
  const std::string name = member(body, "name");
  if (vault_.findSafe(safeName) == nullptr) {
    return sendError(response, 404, "PASWS158E", "Safe " + safeName + " was not found.");
  }
  if (nameTaken(vault_, safeName, name, ""))
    return sendError(response, 409, "PASWS027E",
                     "The account " + name + " already exists in safe " + safeName + ".");
  const std::string id = vault_.newId(safeName);
  if (id.empty()) return sendError(response, 507, "PASWS999E", "No more account ids.");
  const Json properties =
      body.contains("platformAccountProperties") ? body["platformAccountProperties"] : Json();
  Json record =
      accountRecord(id, name, member(body, "address"), member(body, "userName"), member(body, "platformId"),
                    safeName, member(properties, "AWSAccountId"), member(properties, "AccountName"), now());
  vault_.accounts.push_back(Account{record, ""});
  sendJson(response, 201, record);
}

void Service::getAccount(const std::string& id, httplib::Response& response) {
  const Account* account = vault_.find(id);
  if (account == nullptr) return sendError(response, 404, "PASWS165E", "Account " + id + " was not found.");
  sendJson(response, 200, account->record);
}

namespace {

// The member of `record` a PATCH path names: /name, /address, /userName,
// /platformId, /platformAccountProperties/<a property the record has>;
// nullptr for anything else.
Json* propertyAt(Json& record, const std::string& path) {
  const auto byName = [](Json& object, std::string_view name) -> Json* {
    if (!object.is_object()) return nullptr;
    for (auto it = object.begin(); it != object.end(); ++it)
      if (strcasecmp(it.key().c_str(), std::string(name).c_str()) == 0) return &it.value();
    return nullptr;
  };
  if (!path.starts_with('/')) return nullptr;
  const std::string rest = path.substr(1);
  const auto slash = rest.find('/');
  const std::string head = rest.substr(0, slash);
  if (slash == std::string::npos) {
    for (const char* settable : {"name", "address", "userName", "platformId"})
      if (strcasecmp(head.c_str(), settable) == 0) return byName(record, settable);
    return nullptr;
  }
  if (strcasecmp(head.c_str(), "platformAccountProperties") != 0) return nullptr;
  Json* properties = byName(record, "platformAccountProperties");
  const std::string property = rest.substr(slash + 1);
  if (properties == nullptr || property.empty() || property.find('/') != std::string::npos) return nullptr;
  return byName(*properties, property);
}

}  // namespace

std::string Service::platformProperty(const std::string& platformId, const std::string& path) const {
  constexpr std::string_view prefix = "/platformAccountProperties/";
  if (path.size() <= prefix.size() || strncasecmp(path.c_str(), prefix.data(), prefix.size()) != 0) return {};
  const auto platform = options_.platformProperties.find(platformId);
  if (platform == options_.platformProperties.end()) return {};
  const std::string name = path.substr(prefix.size());
  for (const auto& defined : platform->second)
    if (strcasecmp(defined.c_str(), name.c_str()) == 0) return defined;
  return {};
}

void Service::patchAccount(const std::string& id, const httplib::Request& request,
                           httplib::Response& response) {
  Account* account = vault_.find(id);
  if (account == nullptr) return sendError(response, 404, "PASWS165E", "Account " + id + " was not found.");
  const auto operations = Json::parse(request.body, nullptr, false);
  if (!operations.is_array()) {
    return sendError(response, 400, "PASWS167E", "There are some invalid parameters.");
  }
  // Every operation is checked before any is applied. A member is addressed
  // by its own name (any case); a platform property only by a name the record
  // has, as a platform defines its properties.
  Json updated = account->record;
  for (const auto& operation : operations) {
    const std::string path = member(operation, "path");
    const std::string op = lower(member(operation, "op"));
    const auto value = operation.is_object() ? operation.find("value") : operation.end();
    // A property the record's platform defines may be added, replaced or
    // removed; "When sending several operations on the same property, only
    // the last operation will affect the property".
    if (const std::string defined = platformProperty(member(updated, "platformId"), path); !defined.empty()) {
      if (op == "remove") {
        updated["platformAccountProperties"].erase(defined);
        continue;
      }
      if ((op == "add" || op == "replace") && value != operation.end() && value->is_string()) {
        updated["platformAccountProperties"][defined] = *value;
        continue;
      }
    }
    if (op != "replace" || value == operation.end() || !value->is_string())
      return sendInvalidParameter(response, "operations",
                                  "Only replace operations with a text value are taken.");
    Json* target = propertyAt(updated, path);
    if (target == nullptr)
      return sendInvalidParameter(response, "path",
                                  "The path " + path + " names no property of the account.");
    *target = *value;
  }
  // A new name must be free in the record's safe too.
  if (const std::string name = member(updated, "name");
      strcasecmp(name.c_str(), member(account->record, "name").c_str()) != 0 &&
      nameTaken(vault_, member(updated, "safeName"), name, id))
    return sendError(response, 409, "PASWS027E",
                     "The account " + name + " already exists in safe " + member(updated, "safeName") + ".");
  account->record = std::move(updated);
  sendJson(response, 200, account->record);
}

void Service::deleteAccount(const std::string& id, httplib::Response& response) {
  for (auto it = vault_.accounts.begin(); it != vault_.accounts.end(); ++it) {
    if (member(it->record, "id") == id) {
      vault_.accounts.erase(it);
      response.status = 204;
      return;
    }
  }
  sendError(response, 404, "PASWS165E", "Account " + id + " was not found.");
}

void Service::retrievePassword(const std::string& id, httplib::Response& response) {
  const Account* account = vault_.find(id);
  if (account == nullptr) return sendError(response, 404, "PASWS165E", "Account " + id + " was not found.");
  sendJson(response, 200, account->secret);
}

namespace {

// The vault trims white space at both ends of a password it stores.
std::string trimmedSecret(std::string secret) {
  constexpr const char* blanks = " \t\r\n\v\f";
  const auto first = secret.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return secret.substr(first, secret.find_last_not_of(blanks) - first + 1);
}

}  // namespace

void Service::updatePassword(const std::string& id, const httplib::Request& request,
                             httplib::Response& response) {
  Account* account = vault_.find(id);
  if (account == nullptr) return sendError(response, 404, "PASWS165E", "Account " + id + " was not found.");
  const auto body = Json::parse(request.body, nullptr, false);
  const auto credentials = body.is_object() ? body.find("NewCredentials") : body.end();
  if (!body.is_object() || credentials == body.end() || !credentials->is_string()) {
    return sendError(response, 400, "PASWS167E", "There are some invalid parameters.");
  }
  account->secret = trimmedSecret(credentials->get<std::string>());
  response.status = 200;
}

namespace {

const char* kIdentityRefusal =
    "Authentication (login or challenge) has failed. Please try again or contact your system administrator.";

Json identityAnswer(bool success, Json result, const std::string& message = "") {
  return Json{{"success", success},
              {"Result", std::move(result)},
              {"Message", message.empty() ? Json() : Json(message)},
              {"ErrorID", Json()}};
}

Json mechanismJson(const std::string& kind, std::size_t challenge) {
  const std::string id = lower(kind) + "-" + std::to_string(challenge) + "-" + randomBase64(6);
  if (kind == "UP")
    return Json{{"AnswerType", "Text"},
                {"Name", "UP"},
                {"PromptMechChosen", "Enter Password"},
                {"PromptSelectMech", "Password"},
                {"MechanismId", id}};
  if (kind == "OTP")
    return Json{{"AnswerType", "Text"},
                {"Name", "OATH"},
                {"PromptMechChosen", "Enter your verification code"},
                {"PromptSelectMech", "OATH OTP Client"},
                {"MechanismId", id}};
  if (kind == "SQ")
    return Json{
        {"AnswerType", "Text"},
        {"Name", "SQ"},
        {"PromptMechChosen", "Answer your security questions"},
        {"PromptSelectMech", "Security Question"},
        {"MechanismId", id},
        {"MultipartMechanism",
         {{"MechanismParts", Json::array({{{"Uuid", "q1-" + id}, {"QuestionText", "First pet's name?"}},
                                          {{"Uuid", "q2-" + id}, {"QuestionText", "Town of birth?"}}})}}}};
  return Json{{"AnswerType", "StartOob"},
              {"Name", "OTP"},
              {"PromptMechChosen", "Approve the notification on your phone"},
              {"PromptSelectMech", "Mobile Authenticator"},
              {"MechanismId", id}};
}

// The security questions' answers: the password's first and second half,
// so that a test knows them without another secret.
bool securityAnswersMatch(const Json& answer, const std::string& mechanismId, const std::string& password) {
  if (!answer.is_object() || answer.size() != 2 || password.size() < 2) return false;
  const std::string first = password.substr(0, password.size() / 2),
                    second = password.substr(password.size() / 2);
  const auto q1 = answer.find("q1-" + mechanismId), q2 = answer.find("q2-" + mechanismId);
  return q1 != answer.end() && q2 != answer.end() && q1->is_string() && q2->is_string() && *q1 == first &&
         *q2 == second;
}

// The mechanism kind (UP, OTP, PUSH) behind an id made by mechanismJson.
std::string mechanismKind(const std::string& id) {
  const std::string kind = id.substr(0, id.find('-'));
  return kind == "up"        ? "UP"
         : kind == "otp"     ? "OTP"
         : kind == "push"    ? "PUSH"
         : kind == "pushnum" ? "PUSHNUM"
         : kind == "sq"      ? "SQ"
                             : "";
}

Json challengesJson(const std::vector<std::vector<std::string>>& challenges, std::size_t from,
                    std::size_t to) {
  Json list = Json::array();
  for (std::size_t i = from; i < to && i < challenges.size(); ++i) {
    Json mechanisms = Json::array();
    for (const auto& kind : challenges[i]) mechanisms.push_back(mechanismJson(kind, i));
    list.push_back(Json{{"Mechanisms", mechanisms}});
  }
  return list;
}

// The form's fields; what is not a form gives nothing.
std::map<std::string, std::string> formFields(const std::string& body) {
  std::map<std::string, std::string> fields;
  std::string_view rest = body;
  while (!rest.empty()) {
    const auto end = rest.find('&');
    const std::string_view pair = rest.substr(0, end);
    const auto equals = pair.find('=');
    if (equals != std::string_view::npos)
      fields[httplib::detail::decode_url(std::string(pair.substr(0, equals)), true)] =
          httplib::detail::decode_url(std::string(pair.substr(equals + 1)), true);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return fields;
}

}  // namespace

void Service::expireAfterLifetime(const std::string& authorization) {
  // A lifetime beyond a hundred years is one that never ends (and would wrap the clock).
  constexpr long kCentury = 100L * 366 * 24 * 3600;
  if (options_.identity.tokenLifetime > kCentury) return;
  vault_.expiries[authorization] =
      std::chrono::steady_clock::now() + std::chrono::seconds(options_.identity.tokenLifetime);
}

std::string Service::issueIdentityToken(const std::string& user, httplib::Response& response, Json result) {
  (void)user;
  const std::string token = newToken();
  vault_.tokens["Bearer " + token] = ++vault_.issued;
  expireAfterLifetime("Bearer " + token);
  result["Token"] = token;
  result["TokenLifetime"] = options_.identity.tokenLifetime;
  sendJson(response, 200, identityAnswer(true, std::move(result)));
  return " -> tok=" + std::to_string(vault_.issued);
}

std::string Service::identity(const std::string& method, const httplib::Request& request,
                              httplib::Response& response) {
  const std::string path = lower(request.path);
  const std::string host = request.get_header_value("Host");
  const IdentityOptions& options = options_.identity;
  const auto knownUser = [&](const std::string& name) {
    return std::any_of(vault_.users.begin(), vault_.users.end(),
                       [&](const User& user) { return strcasecmp(user.name.c_str(), name.c_str()) == 0; });
  };
  const auto password = [&](const std::string& name) {
    for (const auto& user : vault_.users)
      if (strcasecmp(user.name.c_str(), name.c_str()) == 0) return user.password;
    return std::string();
  };

  if (method == "GET" && path.starts_with("/api/v2/services/subdomain/")) {
    const std::string tenant =
        lower(request.path.substr(std::string_view("/api/v2/services/subdomain/").size()));
    if (std::find(options.tenants.begin(), options.tenants.end(), tenant) == options.tenants.end()) {
      sendJson(response, 404, Json{{"error", "Not Found"}});
      return "";
    }
    sendJson(
        response, 200,
        Json{{"identity_user_portal", {{"ui", "https://" + host + "/"}, {"api", "https://" + host}}},
             {"pcloud", {{"ui", "https://" + host + "/"}, {"api", "https://" + host + "/PasswordVault"}}}});
    return "";
  }
  if (method != "POST") {
    sendJson(response, 404, Json{{"error", "Not Found"}});
    return "";
  }
  if (path == "/oauth2/platformtoken") {
    auto fields = formFields(request.body);
    const std::string client = fields["client_id"];
    const bool known = fields["grant_type"] == "client_credentials" && knownUser(client) &&
                       !password(client).empty() && password(client) == fields["client_secret"];
    if (!known) {
      sendJson(response, 401,
               Json{{"error", "invalid_client"}, {"error_description", "Client authentication failed"}});
      return " client_id=" + client;
    }
    const std::string token = newToken();
    vault_.tokens["Bearer " + token] = ++vault_.issued;
    expireAfterLifetime("Bearer " + token);
    sendJson(response, 200,
             Json{{"access_token", token}, {"token_type", "Bearer"}, {"expires_in", options.tokenLifetime}});
    return " client_id=" + client + " -> tok=" + std::to_string(vault_.issued);
  }
  if (path == "/security/logout") {
    const std::string authorization = request.get_header_value("Authorization");
    std::string ended;
    if (const auto token = vault_.tokens.find(authorization); token != vault_.tokens.end()) {
      ended = " tok=" + std::to_string(token->second);
      vault_.tokens.erase(token);
      vault_.expiries.erase(authorization);
    }
    sendJson(response, 200, identityAnswer(true, Json()));
    return ended;
  }
  const auto body = Json::parse(request.body, nullptr, false);
  if (path == "/security/startauthentication") {
    const std::string user = member(body, "User");
    if (lower(request.get_header_value("X-IDAP-NATIVE-CLIENT")) != "true") {
      sendJson(response, 200, identityAnswer(false, Json(), "Native client header missing."));
      return " user=" + user;
    }
    if (options.pod && host.starts_with("127.0.0.1:")) {
      sendJson(response, 200, identityAnswer(true, Json{{"PodFqdn", "localhost" + host.substr(9)}}));
      return " user=" + user + " -> pod";
    }
    if (!knownUser(user)) {
      sendJson(response, 200, identityAnswer(false, Json(), "User " + user + " was not found."));
      return " user=" + user;
    }
    if (options.startToken)
      return " user=" + user + issueIdentityToken(user, response, Json{{"Summary", "LoginSuccess"}});
    const std::string sessionId = randomBase64(24);
    identitySessions_[sessionId] = IdentitySession{user, host, options.challenges, 0, options.pendingPolls};
    if (options.federated) {
      sendJson(response, 200,
               identityAnswer(true, Json{{options.longRedirectOnly ? "IdpRedirectUrl" : "IdpRedirectShortUrl",
                                          "https://" + host + "/sso/" + sessionId.substr(0, 8)},
                                         {"IdpLoginSessionId", sessionId}}));
      return " user=" + user;
    }
    const std::size_t sent = options.newPackage ? 1 : options.challenges.size();
    sendJson(response, 200,
             identityAnswer(true, Json{{"SessionId", sessionId},
                                       {"Challenges", challengesJson(options.challenges, 0, sent)}}));
    return " user=" + user;
  }
  if (path == "/security/oobauthstatus") {
    const auto open = identitySessions_.find(member(body, "SessionId"));
    if (open == identitySessions_.end()) {
      sendJson(response, 200, identityAnswer(false, Json(), "The logon session was not found."));
      return "";
    }
    if (open->second.pendingPolls-- > 0) {
      sendJson(response, 200, identityAnswer(true, Json{{"State", "Pending"}}));
      return " state=Pending";
    }
    const std::string user = open->second.user;
    identitySessions_.erase(open);
    return " state=Success" + issueIdentityToken(user, response, Json{{"State", "Success"}});
  }
  if (path == "/security/advanceauthentication") return identityAdvance(request, response);
  sendJson(response, 404, identityAnswer(false, Json(), "Not found."));
  return "";
}

std::string Service::identityAdvance(const httplib::Request& request, httplib::Response& response) {
  const auto body = Json::parse(request.body, nullptr, false);
  const std::string action = member(body, "Action");
  const std::string line = " action=" + action;
  const auto open = identitySessions_.find(member(body, "SessionId"));
  const auto refuse = [&](const std::string& message) {
    if (open != identitySessions_.end()) identitySessions_.erase(open);
    sendJson(response, 200, identityAnswer(false, Json(), message));
    return line;
  };
  if (open == identitySessions_.end() || open->second.host != request.get_header_value("Host"))
    return refuse("The logon session was not found.");
  IdentitySession& session = open->second;
  const std::string mechanismId = member(body, "MechanismId");
  const std::string kind = mechanismKind(mechanismId);
  const auto& current = session.challenges[session.next];
  if (kind.empty() || std::find(current.begin(), current.end(), kind) == current.end() ||
      mechanismId.find("-" + std::to_string(session.next) + "-") == std::string::npos)
    return refuse("The mechanism is not part of this challenge.");
  const auto passed = [&] {
    ++session.next;
    if (session.next == session.challenges.size()) {
      const std::string user = session.user;
      identitySessions_.erase(open);
      return line + issueIdentityToken(user, response, Json{{"Summary", "LoginSuccess"}});
    }
    if (options_.identity.newPackage) {
      // The new package's challenges count from the first again.
      session.challenges.erase(session.challenges.begin(),
                               session.challenges.begin() + static_cast<long>(session.next));
      session.next = 0;
      sendJson(
          response, 200,
          identityAnswer(
              true, Json{{"Summary", "NewPackage"},
                         {"Challenges", challengesJson(session.challenges, 0, session.challenges.size())}}));
      return line + " -> NewPackage";
    }
    const bool noncommittal = options_.identity.noncommittal && kind == "UP";
    sendJson(
        response, 200,
        identityAnswer(true, Json{{"Summary", noncommittal ? "NoncommitalSuccess" : "StartNextChallenge"}}));
    return line;
  };
  if (action == "Answer" && kind == "SQ") {
    std::string password;
    for (const auto& user : vault_.users)
      if (strcasecmp(user.name.c_str(), session.user.c_str()) == 0) password = user.password;
    const auto answer = body.is_object() ? body.find("Answer") : body.end();
    if (answer == body.end() || !securityAnswersMatch(*answer, mechanismId, password))
      return refuse(kIdentityRefusal);
    return passed();
  }
  if (action == "Answer") {
    const std::string answer = member(body, "Answer");
    std::string expected;
    if (kind == "UP") {
      for (const auto& user : vault_.users)
        if (strcasecmp(user.name.c_str(), session.user.c_str()) == 0) expected = user.password;
    } else {
      expected = vault_.radiusPasscode;
    }
    if (expected.empty() || answer != expected) return refuse(kIdentityRefusal);
    return passed();
  }
  if ((kind == "PUSH" || kind == "PUSHNUM") && action == "StartOOB") {
    session.pendingPolls = options_.identity.pendingPolls;
    Json result{{"Summary", "OobPending"}};
    // Number matching: the device asks which number the logon shows.
    if (kind == "PUSHNUM") result["GeneratedAuthValue"] = "42";
    sendJson(response, 200, identityAnswer(true, std::move(result)));
    return line;
  }
  if ((kind == "PUSH" || kind == "PUSHNUM") && action == "Poll") {
    if (session.pendingPolls-- > 0) {
      sendJson(response, 200, identityAnswer(true, Json{{"Summary", "OobPending"}}));
      return line;
    }
    return passed();
  }
  return refuse("The action is not known.");
}

}  // namespace vaultsim

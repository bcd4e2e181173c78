#include "service.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <strings.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace vaultsim {
namespace {

constexpr const char* accountsPrefix = "/passwordvault/api/accounts/";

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

std::string newToken() {
  unsigned char random[135];  // 135 bytes are 180 Base64 characters
  if (RAND_bytes(random, sizeof random) != 1) return "";
  unsigned char encoded[181];
  EVP_EncodeBlock(encoded, random, sizeof random);
  return std::string(reinterpret_cast<char*>(encoded), 180);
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
    if (decodedKey.is_string() && lower(decodedKey.get<std::string>()) == "password") {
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

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

std::optional<Fault> parseFault(std::string_view text) {
  const auto colon = text.find(':');
  const auto equals = text.find('=');
  if (colon == std::string_view::npos || equals == std::string_view::npos || equals < colon)
    return std::nullopt;
  Fault fault{std::string(text.substr(0, colon)), std::string(text.substr(colon + 1, equals - colon - 1)), "",
              ""};
  std::string_view action = text.substr(equals + 1);
  const auto argument = action.find(':');
  fault.kind = std::string(action.substr(0, argument));
  if (argument != std::string_view::npos) fault.argument = std::string(action.substr(argument + 1));
  static const char* kinds[] = {"error", "html", "empty", "status", "delay", "drop"};
  if (std::find(std::begin(kinds), std::end(kinds), fault.kind) == std::end(kinds)) return std::nullopt;
  if ((fault.kind == "status" || fault.kind == "delay") && fault.argument.empty()) return std::nullopt;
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

const Fault* Service::faultFor(const std::string& method, const std::string& path) const {
  for (const auto& fault : options_.faults) {
    if (pathMatches(fault, method, path)) return &fault;
  }
  return nullptr;
}

void Service::logRequest(const std::string& method, const httplib::Request& request) {
  const std::string peer = request.remote_addr + ":" + std::to_string(request.remote_port);
  auto [entry, added] = connections_.emplace(peer, static_cast<int>(connections_.size()) + 1);
  if (!log_) return;
  std::string line = method + " " + request.target + " conn=" + std::to_string(entry->second);
  const std::string path = lower(request.path);
  if (method == "PATCH") {
    line += " " + request.body;
  } else if (method == "POST" && path == "/passwordvault/api/auth/ldap/logon") {
    line += " " + maskedLogonBody(request.body).value_or("(unreadable body)");
  }
  line += "\n";
  std::fputs(line.c_str(), log_.get());
  std::fflush(log_.get());
}

void Service::handle(const std::string& method, const httplib::Request& request,
                     httplib::Response& response) {
  const Fault* fault = nullptr;
  {
    std::lock_guard lock(mutex_);
    ++requests_;
    logRequest(method, request);
    fault = faultFor(method, request.path);
  }
  if (fault != nullptr) {
    if (fault->kind == "delay") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(fault->argument.c_str())));
    } else if (fault->kind == "error") {
      sendError(response, 500, fault->argument.empty() ? "PASWS999E" : fault->argument, "Injected fault.");
      return;
    } else if (fault->kind == "html") {
      response.status = 500;
      response.set_content(
          "<html><head><title>Runtime Error</title></head><body><h1>server Error</h1></body></html>",
          "text/html");
      return;
    } else if (fault->kind == "empty") {
      response.status = 200;
      return;
    } else if (fault->kind == "status") {
      response.status = std::atoi(fault->argument.c_str());
      return;
    } else if (fault->kind == "drop") {
      // The headers promise a body that never comes: the connection closes.
      response.set_content_provider(64, "application/json",
                                    [](size_t, size_t, httplib::DataSink&) { return false; });
      return;
    }
  }
  std::lock_guard lock(mutex_);
  route(method, request, response);
}

void Service::route(const std::string& method, const httplib::Request& request, httplib::Response& response) {
  const std::string path = lower(request.path);
  if (method == "POST" && path == "/passwordvault/api/auth/ldap/logon") return logon(request, response);

  if (vault_.tokens.count(request.get_header_value("Authorization")) == 0) {
    return sendError(response, 401, "PASWS006E", "The session token is missing, invalid or expired.");
  }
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

void Service::logon(const httplib::Request& request, httplib::Response& response) {
  const auto body = Json::parse(request.body, nullptr, false);
  if (!body.is_object()) return sendError(response, 400, "PASWS167E", "There are some invalid parameters.");
  const std::string name = member(body, "username");
  const std::string password = member(body, "password");
  const bool known = std::any_of(vault_.users.begin(), vault_.users.end(), [&](const User& user) {
    return !user.name.empty() && strcasecmp(user.name.c_str(), name.c_str()) == 0 &&
           user.password == password;
  });
  if (!known) {
    return sendError(response, 403, "PASWS013E",
                     "Failed to logon. Reason: Authentication failure for User " + name + ".");
  }
  const std::string token = newToken();
  vault_.tokens.insert(token);
  sendJson(response, 200, token);
}

void Service::listAccounts(const httplib::Request& request, httplib::Response& response) {
  const Page page = pageOf(request, 50);
  Json value = Json::array();
  for (std::size_t i = page.offset; i < vault_.accounts.size() && i < page.offset + page.limit; ++i) {
    value.push_back(vault_.accounts[i].record);
  }
  sendJson(response, 200,
           Json{{"value", value},
                {"count", vault_.accounts.size()},
                {"nextLink", nextLink("api/Accounts", page, vault_.accounts.size())}});
}

void Service::listSafes(const httplib::Request& request, httplib::Response& response) {
  if (!options_.pagedSafes) {
    Json safes = Json::array();
    for (const auto& safe : vault_.safes) {
      safes.push_back(Json{{"SafeUrlId", safe.urlId},
                           {"SafeName", safe.name},
                           {"Description", safe.description},
                           {"Location", safe.location}});
    }
    return sendJson(response, 200, Json{{"Safes", safes}, {"Total", vault_.safes.size()}});
  }
  const Page page = pageOf(request, 25);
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
  for (const auto& account : vault_.accounts) {
    if (member(account.record, "safeName") == safeName && member(account.record, "name") == name) {
      return sendError(response, 409, "PASWS027E",
                       "The account " + name + " already exists in safe " + safeName + ".");
    }
  }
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

void Service::patchAccount(const std::string& id, const httplib::Request& request,
                           httplib::Response& response) {
  Account* account = vault_.find(id);
  if (account == nullptr) return sendError(response, 404, "PASWS165E", "Account " + id + " was not found.");
  const auto operations = Json::parse(request.body, nullptr, false);
  if (!operations.is_array()) {
    return sendError(response, 400, "PASWS167E", "There are some invalid parameters.");
  }
  // Every operation is checked before any is applied.
  Json updated = account->record;
  for (const auto& operation : operations) {
    const std::string path = lower(member(operation, "path"));
    const auto value = operation.is_object() ? operation.find("value") : operation.end();
    if (lower(member(operation, "op")) != "replace" || value == operation.end() || !value->is_string()) {
      return sendError(response, 400, "PASWS167E", "There are some invalid parameters.");
    }
    if (path == "/name") {
      updated["name"] = *value;
    } else if (path == "/username") {
      updated["userName"] = *value;
    } else if (path == "/platformaccountproperties/accountnum") {
      updated["platformAccountProperties"]["AWSAccountId"] = *value;
    } else if (path == "/platformaccountproperties/accountname") {
      updated["platformAccountProperties"]["AccountName"] = *value;
    } else {
      return sendError(response, 400, "PASWS167E", "There are some invalid parameters.");
    }
  }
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

void Service::updatePassword(const std::string& id, const httplib::Request& request,
                             httplib::Response& response) {
  Account* account = vault_.find(id);
  if (account == nullptr) return sendError(response, 404, "PASWS165E", "Account " + id + " was not found.");
  const auto body = Json::parse(request.body, nullptr, false);
  const auto credentials = body.is_object() ? body.find("NewCredentials") : body.end();
  if (!body.is_object() || credentials == body.end() || !credentials->is_string()) {
    return sendError(response, 400, "PASWS167E", "There are some invalid parameters.");
  }
  account->secret = credentials->get<std::string>();
  response.status = 200;
}

}  // namespace vaultsim

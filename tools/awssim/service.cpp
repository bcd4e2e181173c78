#include "service.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "aws_request.hpp"
#include "query_xml.hpp"
#include "standin/close_connection.hpp"
#include "task_policies.hpp"

namespace awssim {
namespace {

using nlohmann::json;

// The JSON protocol's error in one of the forms AWS services use.
void jsonError(httplib::Response& response, const std::string& form, int status, std::string_view type,
               std::string_view message) {
  response.status = status;
  json body{{"message", message}};
  if (form == "header")
    response.set_header("X-Amzn-Errortype",
                        std::string(type) + ":http://internal.amazon.com/coral/com.amazon.coral.service/");
  else if (form == "code")
    body["code"] = type;
  else if (form == "uri")
    body["__type"] = std::string(type) + ":http://internal.amazon.com/coral/com.amazon.coral.service/";
  else
    body["__type"] = "com.amazonaws.awsorganizationsv20161128#" + std::string(type);
  response.set_content(body.dump(), "application/x-amz-json-1.1");
}

// The older Status had no CLOSED (a closed account was SUSPENDED) nor PENDING_ACTIVATION.
std::string olderStatus(const std::string& state) {
  return state == "CLOSED" ? "SUSPENDED" : state == "PENDING_ACTIVATION" ? "ACTIVE" : state;
}

// A fixture's access key: its last use as a date, or as days before now so
// that fixtures do not age.
Key accessKey(const json& item) {
  Key key{item.at("id"), item.value("status", "Active")};
  if (item.contains("lastUsedDaysAgo")) {
    const auto days = item.at("lastUsedDaysAgo").get<int>();
    key.lastUsed = isoTime(std::chrono::system_clock::now() - std::chrono::hours(24) * days);
  } else {
    key.lastUsed = item.value("lastUsed", "");
  }
  if (!key.lastUsed.empty()) {
    key.service = item.value("service", "s3");
    key.region = item.value("region", "us-east-1");
  }
  return key;
}

MfaDevice mfaDevice(const json& item) {
  if (item.is_string()) return {item.get<std::string>()};
  MfaDevice device{item.at("serialNumber").get<std::string>()};
  device.assigned = item.value("assigned", true);
  device.enableDate = item.value("enableDate", device.enableDate);
  return device;
}

}  // namespace

Organization loadOrganization(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read " + path);
  const json data = json::parse(file);
  Organization org;
  org.managementAccount = data.value("managementAccount", org.managementAccount);
  for (const auto& item : data.at("accounts")) {
    Account account;
    account.id = item.at("id").get<std::string>();
    account.name = item.value("name", "Account " + account.id);
    account.email = item.value("email", "");
    account.state = item.value("state", item.value("status", account.state));
    account.rootPassword = item.value("rootPassword", true);
    for (const auto& device : item.value("mfaDevices", json::array()))
      account.mfaDevices.push_back(mfaDevice(device));
    for (const auto& key : item.value("accessKeys", json::array()))
      account.accessKeys.push_back(accessKey(key));
    for (const auto& cert : item.value("signingCertificates", json::array()))
      account.signingCertificates.push_back({cert.at("id"), cert.value("status", "Active")});
    account.refuseAssumeRoot = item.value("refuseAssumeRoot", "");
    org.accounts.push_back(std::move(account));
  }
  return org;
}

Organization generateOrganization(int count) {
  Organization org;
  for (int i = 0; i < count; ++i) {
    Account account;
    account.id = std::to_string(100000000000LL + i);
    account.name = "Member " + std::to_string(i);
    account.mfaDevices = {{"arn:aws:iam::" + account.id + ":mfa/root-account-mfa-device"}};
    org.accounts.push_back(std::move(account));
  }
  return org;
}

Service::Service(Organization organization, Options options)
    : organization_(std::move(organization)), options_(std::move(options)) {
  if (!options_.requestLog.empty()) {
    log_.open(options_.requestLog, std::ios::app);
    if (!log_) throw std::runtime_error("cannot open " + options_.requestLog);
  }
}

void Service::install(httplib::Server& server) {
  server.Post("/", [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response);
  });
  if (options_.console) {
    server.Post("/awssim/console", [this](const httplib::Request& request, httplib::Response& response) {
      console(request, response);
    });
    server.Get("/awssim/state", [this](const httplib::Request& request, httplib::Response& response) {
      state(request, response);
    });
  }
  server.set_payload_max_length(64 * 1024);
}

void Service::log(const std::string& line) {
  if (!log_.is_open()) return;
  log_ << line << '\n';
  log_.flush();
}

Account* Service::findAccount(const std::string& id) {
  for (auto& a : organization_.accounts)
    if (a.id == id) return &a;
  return nullptr;
}

void Service::handle(const httplib::Request& request, httplib::Response& response) {
  if (options_.latency.count() > 0) std::this_thread::sleep_for(options_.latency);
  const AwsRequest read = readRequest(request);
  const bool jsonProtocol = read.jsonProtocol;
  const auto& fields = read.fields;
  const auto field = [&](const std::string& name) { return read.field(name); };
  const std::string& action = read.action;
  const Authorization& auth = read.auth;
  const std::string& service = read.service;
  std::unique_lock lock(mutex_);
  const int ordinal = ++requests_;
  std::string subject;  // " account=N policy=P" once known, for the log
  const auto refuse = [&](int status, std::string_view queryCode, std::string_view jsonType,
                          std::string_view text) {
    if (jsonProtocol)
      jsonError(response, options_.jsonErrorForm, status, jsonType, text);
    else
      queryError(response, service, status, queryCode, text);
    log(service + " " + action + subject + " -> " + std::to_string(status) + " " +
        std::string(jsonProtocol ? jsonType : queryCode));
  };
  // The caller's own key, or root credentials this stand-in issued.
  const Session* session = nullptr;
  if (const auto refused = signerRefusal(read, options_.accessKeyId, options_.secretKey, sessions_, session))
    return refuse(refused->status, refused->queryCode, refused->jsonType, refused->message);
  if (session != nullptr) subject = " account=" + session->account + " policy=" + session->policy;
  if (session != nullptr && std::chrono::steady_clock::now() >= session->expires)
    return refuse(403, "ExpiredToken", "ExpiredTokenException",
                  "The security token included in the request is expired");
  if (ordinal <= options_.throttleFirst)
    return refuse(400, "Throttling", "TooManyRequestsException", "Rate exceeded");
  if (ordinal <= options_.throttleFirst + options_.failFirst)
    return refuse(503, "ServiceUnavailable", "ServiceException", "Service is unavailable");

  const auto listed = [&](const std::string& id, const std::string& name, const std::string& state,
                          const std::string& email = {}) {
    json entry{{"Id", id},
               {"Arn", "arn:aws:organizations::" + organization_.managementAccount +
                           ":account/o-exampleorgid/" + id},
               {"Email", email.empty() ? "root@" + id + ".example" : email},
               {"Name", name},
               {"JoinedMethod", "CREATED"},
               {"JoinedTimestamp", 1481830215.45}};
    if (options_.accountShape != "status") entry["State"] = state;
    if (options_.accountShape != "state") entry["Status"] = olderStatus(state);
    return entry;
  };

  if (service == "organizations" && action == "DescribeOrganization" && session == nullptr) {
    log("organizations DescribeOrganization -> 200");
    response.set_content(
        json{{"Organization",
              {{"Id", "o-exampleorgid"},
               {"FeatureSet", "ALL"},
               {"MasterAccountArn", "arn:aws:organizations::" + organization_.managementAccount +
                                        ":account/o-exampleorgid/" + organization_.managementAccount},
               {"MasterAccountId", organization_.managementAccount}}}}
            .dump(),
        "application/x-amz-json-1.1");
    return;
  }
  if (service == "organizations" && action == "ListAccounts" && session == nullptr) {
    const json body = json::parse(request.body, nullptr, false);
    std::size_t start = 0;
    if (body.is_object() && body.contains("NextToken"))
      start = std::stoul(body["NextToken"].get<std::string>());
    json accounts = json::array();
    if (start == 0) accounts.push_back(listed(organization_.managementAccount, "Management", "ACTIVE"));
    const std::size_t end =
        std::min(organization_.accounts.size(), start + options_.pageSize - (start == 0 ? 1 : 0));
    for (std::size_t i = start; i < end; ++i) {
      const auto& a = organization_.accounts[i];
      accounts.push_back(listed(a.id, a.name, a.state, a.email));
    }
    // Past the Organization's own accounts, an endless listing goes on with
    // fresh accounts and fresh tokens.
    const std::size_t total = organization_.accounts.size();
    if (options_.endless > 0 && start >= total) {
      for (std::size_t i = 0; i < options_.endless; ++i)
        accounts.push_back(listed(std::to_string(200000000000ULL + (start - total) * options_.endless + i),
                                  "Endless " + std::to_string(i), "SUSPENDED"));
    }
    json answer{{"Accounts", accounts}};
    if (options_.padding > 0) answer["Padding"] = std::string(options_.padding, 'x');
    if (options_.tokenLoop)
      answer["NextToken"] = start % 2 == 0 ? "1" : "2";  // A, B, A, ...
    else if (end < total || options_.endless > 0)
      answer["NextToken"] = std::to_string(std::max(end, start + 1));
    log("organizations ListAccounts -> 200");
    response.set_content(answer.dump(), "application/x-amz-json-1.1");
    return;
  }

  // What a fault does before the request is carried out; true: that was all.
  Fault* fault = nullptr;
  const auto strikesFirst = [&](const std::string& account) {
    fault = hitFault(options_.faults, action, account);
    if (fault == nullptr || appliedFirst(*fault)) return false;
    if (fault->kind == "error") {
      refuse(fault->status, fault->code, fault->code, "Injected fault.");
    } else if (fault->kind == "throttle") {
      refuse(400, "Throttling", "TooManyRequestsException", "Rate exceeded");
    } else if (fault->kind == "busy") {
      refuse(503, "ServiceUnavailable", "ServiceException", "Service is unavailable");
    } else {
      standin::closeConnection(request);
      log(service + " " + action + subject + " -> closed");
    }
    return true;
  };
  // What a fault does once the request was carried out: no answer at all.
  const auto strikesAfter = [&]() {
    if (fault == nullptr || !appliedFirst(*fault)) return;
    log(service + " " + action + subject + " -> " + fault->kind);
    if (fault->kind == "lost") {
      standin::closeConnection(request);
      response.set_content("", "text/xml");
      return;
    }
    lock.unlock();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));  // hang: the process ends asleep
  };

  if (service == "iam" && action == "ListOrganizationsFeatures" && session == nullptr) {
    // The caller's own request: a fault names no account for it.
    if (strikesFirst("")) return;
    std::string members;
    for (const auto& feature : options_.features) members += "<member>" + feature + "</member>";
    queryAnswer(
        response, service, action,
        "<OrganizationId>o-exampleorgid</OrganizationId><EnabledFeatures>" + members + "</EnabledFeatures>");
    if (fault == nullptr) log("iam ListOrganizationsFeatures -> 200");
    return strikesAfter();
  }

  if (service == "sts" && action == "AssumeRoot" && session == nullptr) {
    const std::string principal = field("TargetPrincipal");
    std::string_view partition = "aws";
    if (auth.region.starts_with("us-gov-")) partition = "aws-us-gov";
    if (auth.region.starts_with("cn-")) partition = "aws-cn";
    Account* member = findAccount(principal);
    const std::string policy = taskPolicyName(field("TaskPolicyArn.arn"), partition);
    subject = " account=" + principal + (policy.empty() ? "" : " policy=" + policy);
    if (member != nullptr) ++member->requests[action];
    if (member == nullptr || policy.empty())
      return refuse(400, "ValidationError", "", "invalid AssumeRoot request");
    // DurationSeconds: 0 to 900, 900 when not given.
    long duration = 900;
    if (fields.count("DurationSeconds")) {
      const std::string& text = fields.at("DurationSeconds");
      if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos ||
          std::stol(text) > 900)
        return refuse(400, "ValidationError", "",
                      "1 validation error detected: Value '" + text +
                          "' at 'durationSeconds' failed to satisfy constraint: Member must have value less "
                          "than or equal to 900");
      duration = std::stol(text);
    }
    if (options_.failAssumeRoot) return refuse(503, "ServiceUnavailable", "", "Service is unavailable");
    if (member->state != "ACTIVE") return refuse(403, "AccessDenied", "", "the account is " + member->state);
    const bool rootSessions = std::find(options_.features.begin(), options_.features.end(), "RootSessions") !=
                              options_.features.end();
    if (options_.refuseAssumeRoot || !rootSessions || !member->refuseAssumeRoot.empty()) {
      const std::string code = member->refuseAssumeRoot.empty() ? "AccessDenied" : member->refuseAssumeRoot;
      return refuse(403, code, "", "Centralized root access is not enabled for this account");
    }
    if (strikesFirst(principal)) return;
    const auto expiry = std::chrono::system_clock::now() + std::chrono::seconds(duration);
    Session issued{randomText(40), randomText(120), principal, policy,
                   std::chrono::steady_clock::now() + std::chrono::seconds(duration)};
    const std::string keyId = "ASIA" + randomText(16);
    queryAnswer(response, service, action,
                "<Credentials><AccessKeyId>" + keyId + "</AccessKeyId><SecretAccessKey>" + issued.secretKey +
                    "</SecretAccessKey><SessionToken>" + issued.token + "</SessionToken><Expiration>" +
                    isoTime(expiry) + "</Expiration></Credentials>");
    sessions_.emplace(keyId, std::move(issued));
    if (fault == nullptr) log("sts AssumeRoot" + subject + " -> 200");
    return strikesAfter();
  }
  if (service == "iam" && session != nullptr) {
    Account& member = *findAccount(session->account);
    ++member.requests[action];
    if (fields.count("UserName")) return refuse(400, "ValidationError", "", "root sessions name no user");
    if (!taskPolicyAllows(session->policy, action)) {
      const std::string root = "arn:aws:iam::" + member.id + ":root";
      return refuse(403, "AccessDenied", "",
                    "User: " + root + " is not authorized to perform: iam:" + action + " on resource: " +
                        root + " because no session policy allows the iam:" + action + " action");
    }
    for (const char* name : {"AccessKeyId", "CertificateId", "SerialNumber"})
      if (fields.count(name)) subject += " id=" + fields.at(name);
    if (strikesFirst(member.id)) return;
    std::string line = "iam " + action + subject + " -> ";
    iam(action, fields, member, response, line);
    if (fault == nullptr) log(line);
    return strikesAfter();
  }
  refuse(400, "InvalidAction", "UnknownOperationException", "not served by this stand-in");
}

}  // namespace awssim

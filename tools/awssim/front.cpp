#include "front.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "aws_request.hpp"
#include "query_xml.hpp"

namespace awssim {
namespace {

using nlohmann::json;

void queryError(httplib::Response& response, int status, const std::string& code,
                const std::string& message) {
  response.status = status;
  response.set_content(
      "<ErrorResponse xmlns=\"https://sts.amazonaws.com/doc/2011-06-15/\"><Error><Type>Sender</Type><Code>" +
          code + "</Code><Message>" + message + "</Message></Error><RequestId>" + randomText(8) +
          "</RequestId></ErrorResponse>",
      "text/xml");
}

void jsonError(httplib::Response& response, int status, const std::string& type, const std::string& message) {
  response.status = status;
  response.set_content(json{{"__type", type}, {"message", message}}.dump(), "application/x-amz-json-1.1");
}

}  // namespace

Front::Front(std::string emulator, Options options)
    : emulator_(std::move(emulator)), options_(std::move(options)) {
  if (!options_.requestLog.empty()) {
    log_.open(options_.requestLog, std::ios::app);
    if (!log_) throw std::runtime_error("cannot open " + options_.requestLog);
  }
}

void Front::install(httplib::Server& server) {
  server.Post("/", [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response);
  });
  server.set_payload_max_length(64 * 1024);
}

void Front::log(const std::string& line) {
  if (!log_.is_open()) return;
  log_ << line << '\n';
  log_.flush();
}

void Front::handle(const httplib::Request& request, httplib::Response& response) {
  const AwsRequest read = readRequest(request);
  const std::string& target = read.target;
  const bool jsonProtocol = read.jsonProtocol;
  const auto field = [&](const std::string& name) { return read.field(name); };
  const std::string& action = read.action;
  const std::string& service = read.service;
  const auto refuse = [&](int status, std::string_view queryCode, std::string_view jsonType,
                          const std::string& text) {
    if (jsonProtocol)
      jsonError(response, status, std::string(jsonType), text);
    else
      queryError(response, status, std::string(queryCode), text);
    log(service + " " + action + " -> " + std::to_string(status) + " " +
        std::string(jsonProtocol ? jsonType : queryCode));
  };

  std::unique_lock lock(mutex_);
  const Session* session = nullptr;
  if (const auto refused = signerRefusal(read, options_.accessKeyId, options_.secretKey, sessions_, session))
    return refuse(refused->status, refused->queryCode, refused->jsonType, refused->message);

  if (service == "sts" && action == "AssumeRoot" && session == nullptr) {
    // As the STS API reference shows AssumeRoot's answer.
    const std::string principal = field("TargetPrincipal");
    if (activeMembers_.count(principal) == 0 || principal == management_ ||
        field("TaskPolicyArn.arn") != "arn:aws:iam::aws:policy/root-task/IAMAuditRootUserCredentials")
      return refuse(400, "ValidationError", "", "invalid AssumeRoot request");
    Session issued{randomText(40), randomText(400), principal};
    const std::string keyId = "ASIA" + randomText(16);
    response.set_content(
        "<AssumeRootResponse xmlns=\"https://sts.amazonaws.com/doc/2011-06-15/\"><AssumeRootResult>"
        "<Credentials><AccessKeyId>" +
            keyId + "</AccessKeyId><SecretAccessKey>" + issued.secretKey +
            "</SecretAccessKey><SessionToken>" + issued.token +
            "</SessionToken><Expiration>2030-01-01T00:00:00Z</Expiration></Credentials></AssumeRootResult>"
            "<ResponseMetadata><RequestId>" +
            randomText(8) + "</RequestId></ResponseMetadata></AssumeRootResponse>",
        "text/xml");
    sessions_.emplace(keyId, std::move(issued));
    log("sts AssumeRoot account=" + principal + " -> 200");
    return;
  }
  const bool organizations = service == "organizations" && session == nullptr;
  const bool iam = service == "iam" && session != nullptr;
  if (!organizations && !iam) return refuse(400, "InvalidAction", "UnknownOperationException", "not served");

  // The emulator answers the rest; it checks no signature of its own.
  httplib::Headers headers = {{"Authorization", request.get_header_value("Authorization")}};
  std::string body = request.body;
  std::string account;
  if (organizations) {
    headers.emplace("X-Amz-Target", target);
  } else {
    account = session->account;
    headers.emplace("x-moto-account-id", account);
    if (!read.fields.count("UserName")) body += "&UserName=root";
  }
  lock.unlock();
  httplib::Client client(emulator_);
  client.set_read_timeout(20, 0);
  auto result = client.Post("/", headers, body, request.get_header_value("Content-Type"));
  if (!result) return refuse(503, "ServiceUnavailable", "ServiceException", "the emulator did not answer");
  std::string answer = result->body;
  if (organizations && result->status == 200 &&
      (action == "ListAccounts" || action == "DescribeOrganization")) {
    json document = json::parse(answer, nullptr, false);
    lock.lock();
    if (action == "ListAccounts" && document.is_object() && document.contains("Accounts")) {
      for (auto& entry : document["Accounts"]) {
        if (entry.value("State", "") == "ACTIVE") activeMembers_.insert(entry.value("Id", ""));
        entry.erase("Status");  // retired on 2026-09-09
      }
      answer = document.dump();
    }
    if (action == "DescribeOrganization" && document.is_object())
      management_ = document["Organization"].value("MasterAccountId", "");
    lock.unlock();
  }
  response.status = result->status;
  for (const auto& [name, value] : result->headers)
    if (name == "x-amzn-ErrorType" || name == "X-Amzn-Errortype") response.set_header(name, value);
  response.set_content(answer, result->get_header_value("Content-Type").empty()
                                   ? "text/xml"
                                   : result->get_header_value("Content-Type").c_str());
  log(service + " " + action + (account.empty() ? "" : " account=" + account) + " -> " +
      std::to_string(result->status));
}

}  // namespace awssim

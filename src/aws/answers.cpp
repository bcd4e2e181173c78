#include "aws/answers.hpp"

#include <openssl/crypto.h>
#include <simdjson.h>

#include <pugixml.hpp>

namespace morvath::aws {
namespace {

Error unreadable(std::string_view what) {
  return Error{.kind = Error::Kind::Answer,
               .message = "AWS answered something that is not " + std::string(what)};
}

bool parse(pugi::xml_document& doc, std::string_view xml) {
  return doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
}

// The result element of an action's answer: <XResponse><XResult>.
pugi::xml_node result(const pugi::xml_document& doc, std::string_view action) {
  const std::string name(action);
  return doc.child((name + "Response").c_str()).child((name + "Result").c_str());
}

Result<std::vector<RootKey>> keys(std::string_view xml, const char* action, const char* list,
                                  const char* idName, std::string_view what) {
  pugi::xml_document doc;
  const pugi::xml_node found = parse(doc, xml) ? result(doc, action) : pugi::xml_node();
  if (!found) return unreadable(what);
  std::vector<RootKey> out;
  for (const auto& member : found.child(list).children("member")) {
    RootKey key{member.child_value(idName), member.child_value("Status")};
    if (key.id.empty()) return unreadable(what);
    out.push_back(std::move(key));
  }
  return out;
}

}  // namespace

std::optional<ServiceError> queryError(std::string_view xml) {
  pugi::xml_document doc;
  if (!parse(doc, xml)) return std::nullopt;
  const pugi::xml_node error = doc.child("ErrorResponse").child("Error");
  if (!error || error.child_value("Code")[0] == '\0') return std::nullopt;
  return ServiceError{error.child_value("Code"), error.child_value("Message")};
}

std::optional<ServiceError> jsonError(std::string_view json) {
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  if (parser.parse(json.data(), json.size()).get(doc) != simdjson::SUCCESS) return std::nullopt;
  std::string_view type, message;
  if (doc["__type"].get(type) != simdjson::SUCCESS || type.empty()) return std::nullopt;
  // Services differ in the letter case of the member.
  if (doc["message"].get(message) != simdjson::SUCCESS && doc["Message"].get(message) != simdjson::SUCCESS)
    message = {};
  if (const auto hash = type.rfind('#'); hash != std::string_view::npos) type.remove_prefix(hash + 1);
  return ServiceError{std::string(type), std::string(message)};
}

Result<AccountsPage> accountsPage(std::string_view json) {
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  simdjson::dom::array accounts;
  if (parser.parse(json.data(), json.size()).get(doc) != simdjson::SUCCESS ||
      doc["Accounts"].get(accounts) != simdjson::SUCCESS)
    return unreadable("a list of the Organization's accounts");
  AccountsPage page;
  for (simdjson::dom::element item : accounts) {
    std::string_view id, name, status;
    if (item["Id"].get(id) != simdjson::SUCCESS || item["Status"].get(status) != simdjson::SUCCESS)
      return unreadable("a list of the Organization's accounts");
    if (item["Name"].get(name) != simdjson::SUCCESS) name = {};
    page.accounts.push_back({std::string(id), std::string(name), std::string(status)});
  }
  std::string_view next;
  if (doc["NextToken"].get(next) == simdjson::SUCCESS) page.nextToken = next;
  return page;
}

Result<std::string> managementAccount(std::string_view json) {
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  std::string_view id;
  if (parser.parse(json.data(), json.size()).get(doc) != simdjson::SUCCESS ||
      doc["Organization"]["MasterAccountId"].get(id) != simdjson::SUCCESS)
    return unreadable("a description of the Organization");
  return std::string(id);
}

Result<AwsCredentials> assumedCredentials(std::string_view xml) {
  // Parsed in place, in a copy wiped afterwards: the document's strings are
  // the secrets themselves.
  std::string buffer(xml);
  pugi::xml_document doc;
  const bool parsed =
      doc.load_buffer_inplace(buffer.data(), buffer.size(), pugi::parse_default, pugi::encoding_utf8);
  const pugi::xml_node credentials =
      parsed ? result(doc, "AssumeRoot").child("Credentials") : pugi::xml_node();
  AwsCredentials out;
  out.accessKeyId = credentials.child_value("AccessKeyId");
  out.secretAccessKey = Secret(std::string_view(credentials.child_value("SecretAccessKey")));
  out.sessionToken = Secret(std::string_view(credentials.child_value("SessionToken")));
  wipeString(buffer);
  if (out.accessKeyId.empty() || out.secretAccessKey.empty() || out.sessionToken.empty())
    return unreadable("root credentials");
  return out;
}

Result<AwsCredentials> processCredentials(std::string_view json) {
  simdjson::padded_string input(json);
  AwsCredentials out;
  bool usable = false;
  {
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    std::string_view id, secret, token;
    int64_t version = 0;
    if (parser.parse(input).get(doc) == simdjson::SUCCESS &&
        doc["Version"].get(version) == simdjson::SUCCESS && version == 1 &&
        doc["AccessKeyId"].get(id) == simdjson::SUCCESS &&
        doc["SecretAccessKey"].get(secret) == simdjson::SUCCESS) {
      if (doc["SessionToken"].get(token) != simdjson::SUCCESS) token = {};
      out.accessKeyId = id;
      out.secretAccessKey = Secret(secret);
      out.sessionToken = Secret(token);
      usable = !id.empty() && !secret.empty();
    }
    // The parser keeps the strings it read in its own buffer: a document of
    // the same length written over them leaves no copy behind.
    std::string blank = "\"" + std::string(json.size() > 2 ? json.size() - 2 : 0, 'x') + "\"";
    if (parser.parse(blank).get(doc) != simdjson::SUCCESS) doc = {};
  }
  OPENSSL_cleanse(input.data(), input.size());
  if (!usable)
    return Error{.kind = Error::Kind::Input,
                 .message = "the AWS CLI printed no credentials in the credential_process form (Version 1)"};
  return out;
}

Result<std::vector<std::string>> mfaSerialNumbers(std::string_view xml) {
  pugi::xml_document doc;
  const pugi::xml_node found = parse(doc, xml) ? result(doc, "ListMFADevices") : pugi::xml_node();
  if (!found) return unreadable("a list of MFA devices");
  std::vector<std::string> out;
  for (const auto& member : found.child("MFADevices").children("member"))
    out.emplace_back(member.child_value("SerialNumber"));
  return out;
}

Result<std::vector<RootKey>> accessKeys(std::string_view xml) {
  return keys(xml, "ListAccessKeys", "AccessKeyMetadata", "AccessKeyId", "a list of access keys");
}

Result<std::vector<RootKey>> signingCertificates(std::string_view xml) {
  return keys(xml, "ListSigningCertificates", "Certificates", "CertificateId",
              "a list of signing certificates");
}

bool isVirtualMfa(std::string_view serialNumber) {
  return serialNumber.starts_with("arn:aws") && serialNumber.find(":mfa/") != std::string_view::npos;
}

}  // namespace morvath::aws

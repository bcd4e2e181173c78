#include "aws/root_writes.hpp"

#include <pugixml.hpp>

#include "aws/query_form.hpp"

namespace morvath::aws {

Result<AccessKeyUse> accessKeyUse(std::string_view xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8))
    return Error{.kind = Error::Kind::Answer, .message = "AWS answered something that is not XML"};
  const pugi::xml_node found = doc.child("GetAccessKeyLastUsedResponse")
                                   .child("GetAccessKeyLastUsedResult")
                                   .child("AccessKeyLastUsed");
  if (!found)
    return Error{.kind = Error::Kind::Answer,
                 .message = "AWS answered something that is not a key's last use"};
  return AccessKeyUse{found.child_value("LastUsedDate"), found.child_value("ServiceName"),
                      found.child_value("Region")};
}

Result<AccessKeyUse> accessKeyLastUsed(AwsClient& client, const AwsCredentials& root,
                                       std::string_view accountNumber, std::string_view keyId) {
  const std::string body =
      "Action=GetAccessKeyLastUsed&Version=" + std::string(kIamVersion) + "&AccessKeyId=" + formEncode(keyId);
  auto answer = client.call(Service::Iam, root, "GetAccessKeyLastUsed", body, accountNumber);
  if (!answer) return answer.error();
  auto use = accessKeyUse(answer.value());
  if (!use) {
    Error error = use.error();
    error.summary = requestName(Service::Iam, "GetAccessKeyLastUsed", accountNumber) + ": " + error.message;
    return error;
  }
  return use;
}

Result<bool> deleteRootCredential(AwsClient& client, const AwsCredentials& root,
                                  std::string_view accountNumber, std::string_view action,
                                  std::string_view parameter, std::string_view value) {
  std::string body = "Action=" + std::string(action) + "&Version=" + std::string(kIamVersion);
  if (!parameter.empty()) body += "&" + std::string(parameter) + "=" + formEncode(value);
  // IAM's deletions answer only ResponseMetadata: any success is the answer.
  auto answer = client.call(Service::Iam, root, action, body, accountNumber, http::Delivery::OnceChanges);
  if (answer) return true;
  if (answer.error().code == "NoSuchEntity") return false;
  return answer.error();
}

}  // namespace morvath::aws

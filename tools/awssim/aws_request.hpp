#pragma once

#include <httplib.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "signature_check.hpp"

namespace awssim {

// A request as AWS reads it before answering: what its signature covers
// (header names in lower case), its protocol, its action and its signer.
struct AwsRequest {
  SignedRequest signedRequest;
  std::string target;  // X-Amz-Target, which names the JSON protocol's action
  bool jsonProtocol = false;
  std::map<std::string, std::string> fields;  // the Query protocol's form body
  std::string action;
  Authorization auth;
  bool authorized = false;  // an AWS4-HMAC-SHA256 Authorization header was read
  std::string service;      // of the credential scope; "?" without one
  std::string securityToken;

  // The form field, empty when absent.
  std::string field(const std::string& name) const;
};

AwsRequest readRequest(const httplib::Request& request);

// How AWS refuses a request it does not take as signed: the status, the
// code in the Query protocol, the type in the JSON protocol and the message.
struct Refusal {
  int status;
  std::string_view queryCode;
  std::string_view jsonType;
  std::string message;
};

// AWS's checks of a signed request, in its order, once the signer's secret
// is known (nullptr: an access key it does not know): the signed headers are
// sent, the signature is right and, for a session (`sessionToken`), its token
// is sent and signed.
std::optional<Refusal> signatureRefusal(const AwsRequest& request, const std::string* secret,
                                        const std::string* sessionToken);

// The same, finding the signer: the caller's own key, or a session this
// stand-in issued (`session` then points at it). Each Session has a
// `secretKey` and a `token`.
template <class Session>
std::optional<Refusal> signerRefusal(const AwsRequest& request, const std::string& ownKeyId,
                                     const std::string& ownSecret,
                                     const std::map<std::string, Session>& sessions,
                                     const Session*& session) {
  session = nullptr;
  if (!request.authorized)
    return Refusal{403, "MissingAuthenticationToken", "MissingAuthenticationTokenException",
                   "Request is missing Authentication Token"};
  if (request.auth.accessKeyId == ownKeyId) return signatureRefusal(request, &ownSecret, nullptr);
  const auto found = sessions.find(request.auth.accessKeyId);
  if (found == sessions.end()) return signatureRefusal(request, nullptr, nullptr);
  session = &found->second;
  return signatureRefusal(request, &session->secretKey, &session->token);
}

}  // namespace awssim

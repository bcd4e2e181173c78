#include "aws_request.hpp"

#include <cctype>
#include <sstream>

namespace awssim {

std::string AwsRequest::field(const std::string& name) const {
  const auto found = fields.find(name);
  return found == fields.end() ? std::string() : found->second;
}

AwsRequest readRequest(const httplib::Request& request) {
  AwsRequest read;
  read.signedRequest = SignedRequest{request.method, request.path, "", {}, request.body};
  for (const auto& [name, value] : request.headers) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    read.signedRequest.headers.emplace(lower, value);
  }
  if (const auto at = request.target.find('?'); at != std::string::npos)
    read.signedRequest.query = request.target.substr(at + 1);
  read.target = request.get_header_value("X-Amz-Target");
  read.jsonProtocol = !read.target.empty();
  httplib::Params params;
  httplib::detail::parse_query_text(request.body, params);
  read.fields = {params.begin(), params.end()};
  read.action = read.jsonProtocol ? read.target.substr(read.target.find('.') + 1) : read.field("Action");
  read.authorized = parseAuthorization(request.get_header_value("Authorization"), read.auth);
  read.service = read.authorized ? read.auth.service : "?";
  read.securityToken = request.get_header_value("X-Amz-Security-Token");
  return read;
}

std::optional<Refusal> signatureRefusal(const AwsRequest& request, const std::string* secret,
                                        const std::string* sessionToken) {
  const Refusal badToken{403, "InvalidClientTokenId", "UnrecognizedClientException",
                         "The security token included in the request is invalid."};
  if (secret == nullptr) return badToken;
  // AWS refuses a signature over a header the request does not carry.
  std::stringstream names(request.auth.signedHeaders);
  for (std::string name; std::getline(names, name, ';');) {
    if (request.signedRequest.headers.count(name) == 0)
      return Refusal{403, "IncompleteSignature", "IncompleteSignatureException",
                     "'" + name + "' is named as a SignedHeader, but it does not exist in the HTTP request"};
  }
  if (expectedSignature(request.signedRequest, request.auth, *secret) != request.auth.signature)
    return Refusal{403, "SignatureDoesNotMatch", "InvalidSignatureException",
                   "The request signature we calculated does not match the signature you provided."};
  if (sessionToken != nullptr &&
      (request.securityToken != *sessionToken ||
       request.auth.signedHeaders.find("x-amz-security-token") == std::string::npos))
    return badToken;
  return std::nullopt;
}

}  // namespace awssim

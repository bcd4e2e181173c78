#pragma once

#include <map>
#include <string>
#include <string_view>

namespace awssim {

// What a Signature Version 4 check needs of a request, header names in lower case.
struct SignedRequest {
  std::string method;
  std::string path;
  std::string query;  // as sent, without the '?'
  std::multimap<std::string, std::string> headers;
  std::string body;
};

// The parts of the Authorization header.
struct Authorization {
  std::string accessKeyId;
  std::string date;  // yyyymmdd of the credential scope
  std::string region;
  std::string service;
  std::string signedHeaders;  // "host;x-amz-date"
  std::string signature;
};

// Empty when the header is not an AWS4-HMAC-SHA256 authorization.
bool parseAuthorization(std::string_view header, Authorization& into);

// The signature the request should carry when signed with `secretKey`.
std::string expectedSignature(const SignedRequest& request, const Authorization& auth,
                              std::string_view secretKey);

}  // namespace awssim

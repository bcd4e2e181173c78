/*
 * Rebuilds the Signature Version 4 signature of a request, for comparison with the one sent.
 * parseAuthorization splits the header into the credential scope, the signed header names and the
 * signature. expectedSignature relies on those fields: it brings the request into canonical form,
 * hashes it and signs the hash with a key derived from the secret and the scope. No state is kept
 * between calls.
 */
#include "signature_check.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace awssim {
namespace {

// Lower case matters, because the digits are themselves hashed and the final ones are compared as
// text with the signature sent. The byte 0xAF gives "af".
std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0xf]);
  }
  return out;
}

std::string sha256Hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return hex(digest, sizeof digest);
}

// Returns raw bytes, not hex, since a result can be the key of the next round. They may include
// zero bytes, hence the explicit length.
std::string hmac(std::string_view key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &length);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

// Leading and trailing blanks dropped, inner runs of blanks made one.
std::string canonicalValue(std::string_view value) {
  std::string out;
  bool blank = false;
  for (char c : value) {
    if (c == ' ' || c == '\t') {
      // A blank is only noted here and written before the next other character, so trailing ones
      // vanish. Leading ones are dropped because out is still empty.
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

// Sorts the pairs and gives a bare name an empty value: "b=2&a" becomes "a=&b=2". Nothing is
// decoded or encoded again.
std::string canonicalQuery(std::string_view query) {
  std::vector<std::string> pairs;
  std::stringstream in{std::string(query)};
  for (std::string pair; std::getline(in, pair, '&');)
    if (!pair.empty()) pairs.push_back(pair.find('=') == std::string::npos ? pair + "=" : pair);
  std::sort(pairs.begin(), pairs.end());
  std::string out;
  for (const auto& pair : pairs) out += (out.empty() ? "" : "&") + pair;
  return out;
}

std::string_view field(std::string_view text, std::string_view name) {
  const auto at = text.find(name);
  if (at == std::string_view::npos) return {};
  text.remove_prefix(at + name.size());
  return text.substr(0, text.find_first_of(", "));
}

}  // namespace

bool parseAuthorization(std::string_view header, Authorization& into) {
  constexpr std::string_view scheme = "AWS4-HMAC-SHA256 ";
  if (!header.starts_with(scheme)) return false;
  std::string credential(field(header, "Credential="));
  into.signedHeaders = field(header, "SignedHeaders=");
  into.signature = field(header, "Signature=");
  std::vector<std::string> parts;
  std::stringstream in(credential);
  for (std::string part; std::getline(in, part, '/');) parts.push_back(part);
  // The credential must have exactly five parts. On failure the signed headers and signature may
  // already be filled in, so callers must test the result before using them.
  if (parts.size() != 5 || parts[4] != "aws4_request" || into.signedHeaders.empty() || into.signature.empty())
    return false;
  into.accessKeyId = parts[0];
  into.date = parts[1];
  into.region = parts[2];
  into.service = parts[3];
  return true;
}

std::string expectedSignature(const SignedRequest& request, const Authorization& auth,
                              std::string_view secretKey) {
  std::string canonical = request.method + "\n" + request.path + "\n" + canonicalQuery(request.query) + "\n";
  std::stringstream names(auth.signedHeaders);
  for (std::string name; std::getline(names, name, ';');) {
    const auto range = request.headers.equal_range(name);
    std::string values;
    // A header sent more than once has its values joined by commas. A signed name the request
    // lacks counts as an empty value.
    for (auto it = range.first; it != range.second; ++it)
      values += (values.empty() ? "" : ",") + canonicalValue(it->second);
    canonical += name + ":" + values + "\n";
  }
  canonical += "\n" + auth.signedHeaders + "\n" + sha256Hex(request.body);
  const auto amzDate = request.headers.find("x-amz-date");
  const std::string scope = auth.date + "/" + auth.region + "/" + auth.service + "/aws4_request";
  const std::string toSign = "AWS4-HMAC-SHA256\n" +
                             (amzDate == request.headers.end() ? std::string() : amzDate->second) + "\n" +
                             scope + "\n" + sha256Hex(canonical);
  // Each result is the key of the next round, so the order of secret, date, region, service and
  // ending is fixed.
  std::string key = hmac("AWS4" + std::string(secretKey), auth.date);
  key = hmac(key, auth.region);
  key = hmac(key, auth.service);
  key = hmac(key, "aws4_request");
  const std::string signature = hmac(key, toSign);
  return hex(reinterpret_cast<const unsigned char*>(signature.data()), signature.size());
}

}  // namespace awssim

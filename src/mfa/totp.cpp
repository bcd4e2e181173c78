/*
 * Turns a Base32 secret and a moment in time into a six-digit code. The totpCode overloads reduce
 * to hotpCode: the clock gives seconds, seconds divided by 30 give the counter, and hotpCode
 * decodes the key, runs HMAC-SHA1 over the counter and cuts the digest down to decimal digits.
 * Working copies of the secret sit in one guard object, so early error returns wipe them too.
 */
#include "mfa/totp.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <ctime>

#include "core/secret.hpp"
#include "mfa/base32.hpp"

namespace morvath::mfa {
namespace {

// The secret's copies made for one code, wiped on every way out.
struct KeyCopies {
  std::string upper;
  Result<std::vector<unsigned char>> key = std::vector<unsigned char>{};
  KeyCopies() = default;
  KeyCopies(const KeyCopies&) = delete;
  KeyCopies& operator=(const KeyCopies&) = delete;
  ~KeyCopies() {
    wipeString(upper);
    // A failed decode holds an error instead of bytes, so there is no value to wipe.
    if (key) OPENSSL_cleanse(key.value().data(), key.value().size());
  }
};

}  // namespace

Result<std::string> totpCode(std::string_view secret) {
  return totpCode(secret, static_cast<std::int64_t>(std::time(nullptr)));
}

Result<std::string> totpCode(std::string_view secret, std::int64_t unixSeconds) {
  return hotpCode(secret, static_cast<std::uint64_t>(unixSeconds / 30));
}

Result<std::string> hotpCode(std::string_view secret, std::uint64_t counter) {
  KeyCopies copies;
  std::string& upper = copies.upper;
  upper = secret;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  copies.key = decodeBase32(upper);
  // The decoder's text names only an offset, never the secret itself.
  if (!copies.key) return copies.key.error();
  const std::vector<unsigned char>& key = copies.key.value();

  unsigned char message[8];
  // Big-endian, last byte first: counter 258 ends in the bytes 1, 2.
  for (int i = 7; i >= 0; --i) {
    message[i] = static_cast<unsigned char>(counter & 0xff);
    counter >>= 8;
  }
  static const unsigned char emptyKey = 0;  // a valid pointer for the zero-length key
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  const unsigned char* keyBytes = key.empty() ? &emptyKey : key.data();
  if (HMAC(EVP_sha1(), keyBytes, static_cast<int>(key.size()), message, sizeof message, digest,
           &digestLength) == nullptr ||
      digestLength != 20) {
    return errorOf(Error::Kind::System, "HMAC-SHA1 failed");
  }

  // The low four bits give 0 to 15, so offset + 3 is at most 18 and stays inside the 20-byte
  // digest.
  const unsigned offset = digest[19] & 0x0fu;
  const std::uint32_t truncated = (static_cast<std::uint32_t>(digest[offset] & 0x7fu) << 24) |
                                  (static_cast<std::uint32_t>(digest[offset + 1]) << 16) |
                                  (static_cast<std::uint32_t>(digest[offset + 2]) << 8) |
                                  static_cast<std::uint32_t>(digest[offset + 3]);
  // A truncated value of 5000042 leaves 42, which becomes "000042".
  return prefix0(std::to_string(truncated % 1000000));
}

std::string prefix0(std::string_view code) {
  std::string padded(code);
  if (padded.size() < 6) padded.insert(0, 6 - padded.size(), '0');
  return padded;
}

}  // namespace morvath::mfa

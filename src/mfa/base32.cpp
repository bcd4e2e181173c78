#include "mfa/base32.hpp"

#include <openssl/crypto.h>

#include "core/secret.hpp"
#include "core/strprintf.hpp"

namespace morvath::mfa {
namespace {

constexpr size_t groupSize = 8;

int symbolValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '2' && c <= '7') return c - '2' + 26;
  return -1;
}

Error failure(size_t offset) {
  return errorOf(Error::Kind::Input, strprintf("illegal base32 data at input byte %zu", offset));
}

// Appends the bytes of one group holding `count` symbols (2, 4, 5, 7 or 8);
// the symbols after them are zero.
void appendGroup(const unsigned char (&symbols)[groupSize], size_t count, std::vector<unsigned char>& out) {
  unsigned long long bits = 0;
  for (const unsigned char symbol : symbols) bits = (bits << 5) | symbol;
  const size_t bytes = count * 5 / 8;
  for (size_t k = 0; k < bytes; ++k) out.push_back(static_cast<unsigned char>(bits >> (32 - 8 * k)));
}

}  // namespace

Result<std::vector<unsigned char>> decodeBase32(std::string_view input) {
  // The input is a TOTP secret: the copy is wiped on every way out.
  Secret copy;
  for (const char c : input) {
    if (c != '\r' && c != '\n') copy.push_back(c);
  }
  const std::string_view text = copy.view();

  std::vector<unsigned char> bytes;
  const size_t length = text.size();
  bytes.reserve(length / groupSize * 5 + 5);  // no reallocation leaves a copy of the key behind
  unsigned char symbols[groupSize] = {};
  // Every way out wipes what was decoded so far: a refused key is a key too.
  const auto refuse = [&](size_t at) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
    OPENSSL_cleanse(symbols, sizeof symbols);
    return failure(at);
  };
  for (size_t group = 0; group < length; group += groupSize) {
    OPENSSL_cleanse(symbols, sizeof symbols);
    for (size_t j = 0; j < groupSize; ++j) {
      const size_t at = group + j;
      if (at == length) return refuse(group);  // the text ends inside the group
      const char c = text[at];
      const size_t following = length - at - 1;
      // "=" is padding only after two symbols and near the end of the text.
      if (c == '=' && j >= 2 && following < groupSize) {
        const size_t needed = groupSize - 1 - j;
        if (following < needed) return refuse(length);
        for (size_t k = 1; k <= needed; ++k) {
          if (text[at + k] != '=') return refuse(at + k - 1);
        }
        if (j == 3 || j == 6) return refuse(at);                   // no whole byte ends after 3 or 6 symbols
        if (following > needed) return refuse(group + groupSize);  // text after the padded group
        appendGroup(symbols, j, bytes);
        OPENSSL_cleanse(symbols, sizeof symbols);
        return bytes;
      }
      const int value = symbolValue(c);
      if (value < 0) return refuse(at);
      symbols[j] = static_cast<unsigned char>(value);
    }
    appendGroup(symbols, groupSize, bytes);
  }
  OPENSSL_cleanse(symbols, sizeof symbols);
  return bytes;
}

}  // namespace morvath::mfa

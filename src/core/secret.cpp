#include "core/secret.hpp"

#include <openssl/crypto.h>

#include <utility>

namespace morvath {

void wipeString(std::string& text) {
  // capacity() counts the characters past size() too: a shorter text may have
  // been assigned over a longer secret.
  OPENSSL_cleanse(text.data(), text.capacity());
  text.clear();
}

bool equalInConstantTime(std::string_view a, std::string_view b) {
  // Only the lengths may tell; the contents are compared in full.
  if (a.size() != b.size()) return false;
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Secret::Secret(std::string&& text) : text_(std::move(text)) {
  // A short text lives inside the string object and is copied, not moved.
  wipeString(text);
}

Secret::Secret(std::string_view text) { append(text); }

Secret::~Secret() { wipeString(text_); }

Secret::Secret(Secret&& other) noexcept : text_(std::move(other.text_)) { wipeString(other.text_); }

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    wipeString(text_);
    text_ = std::move(other.text_);
    wipeString(other.text_);
  }
  return *this;
}

void Secret::reserveWiped(std::size_t capacity) {
  if (capacity <= text_.capacity()) return;
  std::string bigger;
  bigger.reserve(capacity);
  bigger.append(text_);
  wipeString(text_);
  text_.swap(bigger);
}

void Secret::push_back(char c) {
  if (text_.size() == text_.capacity()) reserveWiped(2 * text_.capacity() + 16);
  text_.push_back(c);
}

void Secret::append(std::string_view more) {
  if (text_.size() + more.size() > text_.capacity()) reserveWiped(2 * (text_.size() + more.size()));
  text_.append(more);
}

void Secret::dropBack(std::size_t count) {
  if (count > text_.size()) count = text_.size();
  OPENSSL_cleanse(text_.data() + text_.size() - count, count);
  text_.resize(text_.size() - count);
}

void Secret::wipe() { wipeString(text_); }

}  // namespace morvath

#include "core/session_keyring.hpp"

#include <keyutils.h>
#include <openssl/crypto.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace morvath {
namespace {

static_assert(sizeof(key_serial_t) == sizeof(std::int32_t));

constexpr const char* kKeyType = "user";

Error keyringError(std::string_view what) {
  return errorOf(Error::Kind::System, std::string(what) + " in the session keyring: " + std::strerror(errno));
}

// What keyctl_read_alloc hands out, wiped before it is freed.
struct WipedFree {
  std::size_t size = 0;
  void operator()(void* buffer) const {
    OPENSSL_cleanse(buffer, size);
    std::free(buffer);
  }
};

}  // namespace

Result<std::optional<SessionKey>> SessionKey::find(std::string_view description) {
  const std::string text(description);
  const long serial = keyctl_search(KEY_SPEC_SESSION_KEYRING, kKeyType, text.c_str(), 0);
  if (serial >= 0) return std::optional<SessionKey>(SessionKey(static_cast<key_serial_t>(serial)));
  if (errno == ENOKEY || errno == EKEYEXPIRED || errno == EKEYREVOKED) return std::optional<SessionKey>();
  return keyringError("cannot search");
}

Result<SessionKey> SessionKey::store(std::string_view description, std::string_view payload,
                                     std::chrono::seconds timeout) {
  const std::string text(description);
  const key_serial_t serial =
      add_key(kKeyType, text.c_str(), payload.data(), payload.size(), KEY_SPEC_SESSION_KEYRING);
  if (serial < 0) return keyringError("cannot store a key");
  SessionKey key(serial);
  if (auto timed = key.expireAfter(timeout); !timed) {
    key.forget();
    return timed.error();
  }
  return key;
}

Result<Secret> SessionKey::read() const {
  void* raw = nullptr;
  const long size = keyctl_read_alloc(serial_, &raw);
  if (size < 0) return keyringError("cannot read a key");
  const std::unique_ptr<void, WipedFree> buffer(raw, WipedFree{static_cast<std::size_t>(size)});
  return Secret(std::string_view(static_cast<const char*>(buffer.get()), static_cast<std::size_t>(size)));
}

Result<void> SessionKey::expireAfter(std::chrono::seconds timeout) const {
  if (keyctl_set_timeout(serial_, static_cast<unsigned>(std::max<long long>(1, timeout.count()))) != 0)
    return keyringError("cannot set the timeout of a key");
  return {};
}

void SessionKey::forget() const {
  // Invalidation ends it for every keyring that links it; unlinking is the
  // fallback on kernels without it.
  if (keyctl_invalidate(serial_) != 0) keyctl_unlink(serial_, KEY_SPEC_SESSION_KEYRING);
}

}  // namespace morvath

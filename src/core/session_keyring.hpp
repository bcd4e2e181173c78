#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "core/secret.hpp"

namespace morvath {

// A key of type "user" in the session keyring of the operator's login (@s):
// the kernel keeps its payload in memory for the processes of that session,
// never on disk, and drops it by itself once its timeout passes. Its payload
// is readable only by processes that possess the keyring, not by every
// process of the user.
class SessionKey {
 public:
  // The key of that description; nullopt when there is none or it expired.
  // An error when the session keyring cannot be used at all.
  static Result<std::optional<SessionKey>> find(std::string_view description);
  // Adds the key, or replaces the payload of the one there, ending after `timeout`.
  static Result<SessionKey> store(std::string_view description, std::string_view payload,
                                  std::chrono::seconds timeout);

  Result<Secret> read() const;
  // Starts the timeout anew.
  Result<void> expireAfter(std::chrono::seconds timeout) const;
  // Gone for every process at once, whoever else possesses it.
  void forget() const;

 private:
  explicit SessionKey(std::int32_t serial) : serial_(serial) {}
  std::int32_t serial_;  // key_serial_t
};

}  // namespace morvath

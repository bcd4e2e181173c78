#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "cyberark/vault.hpp"

// Reading what the vault answered: the shapes every operation checks before
// it believes an answer.
namespace morvath::cyberark {

inline bool isSuccess(long status) { return status >= 200 && status <= 299; }

// The text of a body that is one JSON string and nothing else.
std::optional<std::string> jsonString(std::string_view body);

// True when the body is one JSON object.
bool isJsonObject(std::string_view body);
// The type of the body's one JSON value: "string", "number", "object",
// "array", "boolean" or "null"; empty when the body is not one JSON value.
std::string_view jsonTypeName(std::string_view body);
// True when the body is a JSON object with one of `keys` (any case) an array.
bool hasArrayMember(std::string_view body, std::initializer_list<std::string_view> keys);

struct VaultErrorObject {
  std::string code;     // ErrorCode
  std::string message;  // ErrorMessage, followed by what its Details name
};
// The most of the vault's Details put after its message.
inline constexpr std::size_t kDetailsLimit = 512;
// The ErrorCode and ErrorMessage of a body that is a JSON object with a
// non-empty ErrorCode (keys matched without regard to case). The vault says
// which parameter or value it refused only in Details (a text, an object or a
// list of them, each with its own ErrorMessage and ParameterName): they are
// added to the message, "There are some invalid parameters: name: ...".
std::optional<VaultErrorObject> errorObject(std::string_view body);

// The error for an answer the operation cannot take: the vault's ErrorCode
// and ErrorMessage when the body has them, else the HTTP status. `kind` is
// Vault for a failure status, Answer for a success status of the wrong shape.
Error answerError(HttpMethod method, std::string url, const Answer& answer, std::string_view expected);

// Printable ASCII of at most kTokenLimit bytes, not empty: the token goes into
// a header line as it is, where a line break would add headers of the
// issuer's choosing and a NUL would cut it.
bool isUsableToken(std::string_view token);

// The vault's ErrorCode and ErrorMessage as two lines, each escaped whole so
// that neither can add a line of its own.
std::string vaultErrorLines(std::string_view code, std::string_view message);

// "Get", "Post", "Patch", "Delete", as transport errors name a request.
const char* methodWord(HttpMethod method);

}  // namespace morvath::cyberark

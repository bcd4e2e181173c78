// Arbitrary bytes as a vault answer: the first byte picks the reader (a: an
// accounts page, s: the safes in either shape, j: the shapes every answer is
// checked for, a logon's string and a retrieval's password, t: a logon's token
// and an error object's texts as the operator sees them; any other byte by its
// value), the rest is the body. A reader must return a record or refuse
// the body, never crash or throw; what it read must survive the writer and
// reader unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/terminal_text.hpp"
#include "cyberark/accounts.hpp"
#include "cyberark/answer.hpp"
#include "cyberark/safes.hpp"

namespace {

template <class Record>
void readAndRoundTrip(std::string_view body) {
  Record record;
  if (!morvath::cyberark::decodeBody(body, record)) return;
  Record again;
  if (!morvath::cyberark::decodeBody(morvath::cyberark::toJson(record), again) || !(again == record))
    std::abort();
}

// The shapes agree with each other: a string is not an object, an error
// object and an object with a listed array are objects.
void readShapes(std::string_view body) {
  const bool object = morvath::cyberark::isJsonObject(body);
  if (morvath::cyberark::jsonString(body) && object) std::abort();
  if (morvath::cyberark::errorObject(body) && !object) std::abort();
  if (morvath::cyberark::hasArrayMember(body, {"value", "Safes"}) && !object) std::abort();
  // A retrieval's answer is read as the vault's one JSON string.
  const auto answer = nlohmann::json::parse(body, nullptr, false);
  if (answer.is_string() && answer.get<std::string>().size() > body.size()) std::abort();
  (void)answer.type_name();
}

// Whatever escapes the vault uses, a token it is allowed is one header value
// of bounded length, and its error texts are two lines with nothing in them
// that moves the cursor or reorders what is read.
void readTokenAndTexts(std::string_view body) {
  if (const auto token = morvath::cyberark::jsonString(body);
      token && morvath::cyberark::isUsableToken(*token)) {
    if (token->empty() || token->size() > morvath::cyberark::kTokenLimit) std::abort();
    for (const char c : *token)
      if (c < 0x20 || c > 0x7e) std::abort();
  }
  if (const auto error = morvath::cyberark::errorObject(body)) {
    const std::string lines = morvath::cyberark::vaultErrorLines(error->code, error->message);
    if (std::count(lines.begin(), lines.end(), '\n') != 1 || lines.find('\r') != std::string::npos)
      std::abort();
    for (const std::string_view part : {std::string_view(lines).substr(0, lines.find('\n')),
                                        std::string_view(lines).substr(lines.find('\n') + 1)})
      if (!morvath::isTerminalSafe(part)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] == 't') {
    readTokenAndTexts(body);
  } else if (data[0] == 'j' || (data[0] != 'a' && data[0] != 's' && data[0] % 3 == 0)) {
    readShapes(body);
  } else if (data[0] == 's' || (data[0] != 'a' && data[0] % 3 == 1)) {
    readAndRoundTrip<morvath::cyberark::PasswordSafes>(body);
  } else {
    readAndRoundTrip<morvath::cyberark::PasswordVaultAccounts>(body);
  }
  return 0;
}

// Arbitrary bytes as a vault answer: the first byte picks the reader (a: an
// accounts page, s: the safes in either shape; any other byte by its value),
// the rest is the body. A reader must return a record or refuse the body,
// never crash; what it read must survive the writer and reader unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cyberark/accounts.hpp"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool safes = data[0] == 's' || (data[0] != 'a' && data[0] % 2 == 1);
  if (safes) {
    readAndRoundTrip<morvath::cyberark::PasswordSafes>(body);
  } else {
    readAndRoundTrip<morvath::cyberark::PasswordVaultAccounts>(body);
  }
  return 0;
}

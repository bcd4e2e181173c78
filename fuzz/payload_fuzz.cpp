// Arbitrary corrected data codewords into the segment decoders, which the
// cell bitmap target rarely reaches past error correction. The first byte
// picks the version (1 to 40), the rest is the bit stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qr/decoding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  morvath::qr::QrData result;
  result.version = data[0] % 40 + 1;
  morvath::qr::Datastream ds;
  const size_t n = std::min(size - 1, ds.data.size());
  std::memcpy(ds.data.data(), data + 1, n);
  ds.dataBits = static_cast<int>(n * 8);

  const auto error = morvath::qr::decodePayload(result, ds);
  if (result.payload.size() >= morvath::qr::kMaxPayload || ds.ptr > ds.dataBits) std::abort();
  if (error == morvath::qr::QrError::None &&
      !(result.dataType == 0 || result.dataType == 1 || result.dataType == 2 || result.dataType == 4 ||
        result.dataType == 8)) {
    std::abort();
  }
  return 0;
}

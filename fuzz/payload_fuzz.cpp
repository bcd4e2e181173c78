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
  morvath::qr::QRData result;
  result.Version = data[0] % 40 + 1;
  morvath::qr::datastream ds;
  const size_t n = std::min(size - 1, ds.data.size());
  std::memcpy(ds.data.data(), data + 1, n);
  ds.dataBits = static_cast<int>(n * 8);

  const auto error = morvath::qr::decodePayload(result, ds);
  if (result.Payload.size() >= morvath::qr::kMaxPayload || ds.ptr > ds.dataBits) std::abort();
  if (error == morvath::qr::QrError::None &&
      !(result.DataType == 0 || result.DataType == 1 || result.DataType == 2 || result.DataType == 4 ||
        result.DataType == 8)) {
    std::abort();
  }
  return 0;
}

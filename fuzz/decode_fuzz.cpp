// Arbitrary cell bitmaps into the decoder: the first byte is the grid size,
// the rest the module bits (row-major, least significant bit first).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qr/qr_code.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  morvath::qr::QrCode code;
  code.size = data[0];
  std::memcpy(code.cellBitmap.data(), data + 1, std::min(size - 1, code.cellBitmap.size()));

  morvath::qr::QrData result;
  if (morvath::qr::decode(code, result) == morvath::qr::QrError::None) {
    const bool sane = result.version >= 1 && result.version <= 40 && result.eccLevel >= 0 &&
                      result.eccLevel <= 3 && result.mask >= 0 && result.mask <= 7 &&
                      result.payload.size() < morvath::qr::kMaxPayload;
    if (!sane) std::abort();
  }
  return 0;
}

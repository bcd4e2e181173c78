// Arbitrary cell bitmaps into the decoder: the first byte is the grid size,
// the rest the module bits (row-major, least significant bit first).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qr/qrcode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  morvath::qr::qrCode code;
  code.size = data[0];
  std::memcpy(code.cellBitmap.data(), data + 1, std::min(size - 1, code.cellBitmap.size()));

  morvath::qr::QRData result;
  if (morvath::qr::decode(code, result) == morvath::qr::QrError::None) {
    const bool sane = result.Version >= 1 && result.Version <= 40 && result.EccLevel >= 0 &&
                      result.EccLevel <= 3 && result.Mask >= 0 && result.Mask <= 7 &&
                      result.Payload.size() < morvath::qr::kMaxPayload;
    if (!sane) std::abort();
  }
  return 0;
}

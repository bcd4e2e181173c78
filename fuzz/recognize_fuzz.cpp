// Arbitrary small images through recognize.
// Input: flags, width - 1, Min.x, Min.y, then pixels.
//   flags bit 0: RGBA (4 bytes a pixel) instead of grey
//   flags bit 1: grey pixels packed 8 to a byte, bit set = black (else one byte a pixel)
//   flags bits 2-3: each pixel drawn as an n x n block, n = 1 to 4
// The height is what the remaining bytes hold, cut so that the image has at
// most 2^15 pixels (a width of at most 1024 leaves at least 32 rows): the
// fuzzer then spends its time on many pictures rather than a few huge ones.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qr/recognition.hpp"

using morvath::qr::ImageKind;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const bool rgba = (data[0] & 1) != 0;
  const bool packed = !rgba && (data[0] & 2) != 0;
  const int64_t scale = 1 + ((data[0] >> 2) & 3);
  const int64_t sw = 1 + data[1];
  const int64_t minX = data[2];
  const int64_t minY = data[3];
  data += 4;
  size -= 4;
  const int64_t available =
      packed ? static_cast<int64_t>(size) * 8 : static_cast<int64_t>(size) / (rgba ? 4 : 1);
  const int64_t sh = available / sw;
  if (sh < 1) return 0;
  constexpr int64_t kMaxPixels = int64_t{1} << 15;
  const int64_t w = sw * scale;
  const int64_t h = std::min<int64_t>(sh * scale, kMaxPixels / w);
  const int64_t channels = rgba ? 4 : 1;
  std::vector<uint8_t> pixels(static_cast<size_t>(w * h * channels));
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      const int64_t i = (y / scale) * sw + x / scale;
      uint8_t* out = &pixels[(y * w + x) * channels];
      if (packed) {
        *out = (data[i / 8] >> (i % 8)) & 1 ? 0 : 255;
      } else {
        for (int64_t c = 0; c < channels; ++c) out[c] = data[i * channels + c];
      }
    }
  }
  morvath::qr::Image image{rgba ? ImageKind::Rgba : ImageKind::Grey,
                           {{minX, minY}, {minX + w, minY + h}},
                           pixels,
                           w * channels,
                           {}};
  std::vector<morvath::qr::QrData> codes;
  const auto err = morvath::qr::recognize(image, codes);
  if ((err == morvath::qr::QrError::None) == codes.empty()) __builtin_trap();
  return 0;
}

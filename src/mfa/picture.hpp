#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/result.hpp"
#include "mfa/grey.hpp"

// Pictures handed over as encoded bytes (a screenshot, an image file, the
// clipboard), decoded in memory into the grey image the recognizer reads.
namespace morvath::mfa {

// Larger pictures are refused before any pixel memory is taken.
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 26;

// PNG or JPEG, told apart by their first bytes; anything else is refused.
// The grey image is two-level (see splitDarkFromLight), as the recognizer
// takes only 0 for dark.
Result<GreyImage> decodePicture(std::span<const uint8_t> bytes);

// Transparent parts are laid on white, as a page or window shows them.
Result<GreyImage> decodePng(std::span<const uint8_t> bytes);
Result<GreyImage> decodeJpeg(std::span<const uint8_t> bytes);

// Pictures are not screens drawn in pure black: a JPEG, a scaled or smoothed
// copy keeps no module at exactly 0. Every pixel at or below the level that
// best separates the histogram into two classes (Otsu's method) becomes 0, the
// others 255. A picture of one level is left as it is.
void splitDarkFromLight(GreyImage& image);

// Decoded like decodePicture from a string of bytes.
inline Result<GreyImage> decodePicture(const std::string& bytes) {
  return decodePicture(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace morvath::mfa

/*
 * Picks the PNG or JPEG decoder by the leading bytes, then reduces the decoded grey to pure black
 * and white.
 */
#include "mfa/picture.hpp"

#include <algorithm>
#include <array>

namespace morvath::mfa {
namespace {

bool startsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> magic) {
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

}  // namespace

// Tries each level as the cut and keeps the one with the largest between-class variance. Three
// pixels at 10 and one at 200 score 3 * 1 * 190^2 = 108300 from t = 10 to 199; the strict
// comparison keeps the first, 10.
void splitDarkFromLight(GreyImage& image) {
  std::array<uint64_t, 256> histogram{};
  for (const uint8_t v : image.pixels) ++histogram[v];
  const auto total = static_cast<double>(image.pixels.size());
  double sumAll = 0;
  for (size_t v = 0; v < 256; ++v) sumAll += static_cast<double>(v) * static_cast<double>(histogram[v]);
  double below = 0;
  double sumBelow = 0;
  double best = 0;
  int threshold = -1;
  for (int t = 0; t < 255; ++t) {
    below += static_cast<double>(histogram[static_cast<size_t>(t)]);
    sumBelow += t * static_cast<double>(histogram[static_cast<size_t>(t)]);
    const double above = total - below;
    // An empty class has no mean, and dividing by its count would be meaningless.
    if (below == 0 || above == 0) continue;
    const double meanGap = sumBelow / below - (sumAll - sumBelow) / above;
    const double between = below * above * meanGap * meanGap;
    if (between > best) {
      best = between;
      threshold = t;
    }
  }
  // Still -1 when there are no pixels or just one level.
  if (threshold < 0) return;
  for (uint8_t& v : image.pixels) v = v <= threshold ? 0 : 255;
}

Result<GreyImage> decodePicture(std::span<const uint8_t> bytes) {
  static constexpr std::array<uint8_t, 8> kPng{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static constexpr std::array<uint8_t, 3> kJpeg{0xff, 0xd8, 0xff};
  Result<GreyImage> picture = GreyImage{};
  if (startsWith(bytes, kPng)) {
    picture = decodePng(bytes);
  } else if (startsWith(bytes, kJpeg)) {
    picture = decodeJpeg(bytes);
  } else {
    return errorOf(Error::Kind::Input, bytes.empty() ? "the picture is empty" : "not a PNG or JPEG picture");
  }
  // Only a successful decode holds an image to split.
  if (picture) splitDarkFromLight(picture.value());
  return picture;
}

}  // namespace morvath::mfa

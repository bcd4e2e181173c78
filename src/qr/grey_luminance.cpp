/*
 * Converts an 8-bit colour to a grey level by weighting the channels in linear light, with weights
 * that add up to 1.
 */
#include <cmath>
#include <cstdint>

#include "qr/stages.hpp"

namespace morvath::qr {

namespace {
constexpr double kGamma = 2.2;
constexpr double kInverseGamma = 0.45454545454545453;
}  // namespace

uint8_t toGreyLuminance(uint8_t r, uint8_t g, uint8_t b) {
  // 8-bit channels as 16-bit intensities, linearised, weighted, re-encoded.
  const double y = std::pow(0.2125 * std::pow(r * 257.0, kGamma) + 0.7154 * std::pow(g * 257.0, kGamma) +
                                0.0721 * std::pow(b * 257.0, kGamma),
                            kInverseGamma);
  // Rounds to a 16-bit level and keeps its high byte: white gives 65535, and 65535 >> 8 is 255.
  return static_cast<uint8_t>(static_cast<int64_t>(y + 0.5) >> 8);
}

}  // namespace morvath::qr

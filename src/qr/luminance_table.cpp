#include "qr/luminance_table.hpp"

#include <cmath>

#include "qr/stages.hpp"

namespace morvath::qr {

namespace {
// Relative distance from a step inside which the table defers to the exact formula;
// far wider than the few units in the last place that the power functions may differ by.
constexpr double kMargin = 1e-9;
}  // namespace

LuminanceTable::LuminanceTable() {
  for (int v = 0; v < 256; ++v) linear_[v] = std::pow(v * 257.0, 2.2);
  // Level k starts where the re-encoded value plus one half reaches 256 k.
  steps_[0] = -1;
  for (int k = 1; k < 256; ++k) steps_[k] = std::pow(256.0 * k - 0.5, 2.2);
}

uint8_t LuminanceTable::operator()(uint8_t r, uint8_t g, uint8_t b) const {
  const double sum = 0.2125 * linear_[r] + 0.7154 * linear_[g] + 0.0721 * linear_[b];
  // The largest k with steps_[k] <= sum.
  int lo = 0;
  for (int half = 128; half > 0; half >>= 1) {
    if (lo + half < 256 && steps_[lo + half] <= sum) lo += half;
  }
  const bool nearBelow = lo > 0 && sum <= steps_[lo] * (1 + kMargin);
  const bool nearAbove = lo < 255 && sum >= steps_[lo + 1] * (1 - kMargin);
  if (nearBelow || nearAbove) return toGreyLuminance(r, g, b);
  return static_cast<uint8_t>(lo);
}

}  // namespace morvath::qr

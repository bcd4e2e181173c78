#pragma once

#include <array>
#include <cstdint>

// toGreyLuminance for whole images: the three powers come from a table and
// the final power is replaced by a search among the 255 points where the
// result changes. Sums that lie too close to such a point for the table to
// be sure are handed to toGreyLuminance itself, so the results are the same.
namespace morvath::qr {

class LuminanceTable {
 public:
  LuminanceTable();
  uint8_t operator()(uint8_t r, uint8_t g, uint8_t b) const;

 private:
  std::array<double, 256> linear_{};  // channel value v -> (257 v)^2.2
  std::array<double, 256> steps_{};   // steps_[k]: sum at which the grey level reaches k (k >= 1)
};

}  // namespace morvath::qr

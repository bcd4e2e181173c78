/*
 * Samples a located grid into a bitmap, then decodes it into freshly reset data.
 */
#include "qr/qr_code.hpp"
#include "qr/stages.hpp"

namespace morvath::qr {

QrError decodeGrid(const RecognizerState& q, int grid, QrData& data) {
  QrCode code;
  extract(q, grid, code);
  data = QrData{};
  return decode(code, data);
}

}  // namespace morvath::qr

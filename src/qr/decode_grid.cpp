#include "qr/qrcode.hpp"
#include "qr/stages.hpp"

namespace morvath::qr {

QrError decodeGrid(const recognizer& q, int grid, QRData& data) {
  qrCode code;
  extract(q, grid, code);
  data = QRData{};
  return decode(code, data);
}

}  // namespace morvath::qr

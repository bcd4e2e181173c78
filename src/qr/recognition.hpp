#pragma once

#include <vector>

#include "qr/image.hpp"
#include "qr/types.hpp"

namespace morvath::qr {

// Finds and decodes the QR codes in an image. On success `codes` holds the
// decoded records in the order they decoded, one for each payload (copies
// of a code give one record); with none, QrError::NoQrCode. Writes no file.
QrError recognize(const Image& image, std::vector<QrData>& codes);

}  // namespace morvath::qr

#pragma once

#include <qrencode.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "qr/types.hpp"

// Test symbols from libqrencode, an encoder independent of our decoder.
namespace morvath::qr::testing {

struct QrcodeFree {
  void operator()(QRcode* q) const { QRcode_free(q); }
};
struct QrinputFree {
  void operator()(QRinput* in) const { QRinput_free(in); }
};
using QrcodePtr = std::unique_ptr<QRcode, QrcodeFree>;
using QrinputPtr = std::unique_ptr<QRinput, QrinputFree>;

// The symbol's dark modules as a cell bitmap.
QrCode toQrCode(const QRcode& symbol);

// The two format bits for a libqrencode level (M = 0, L = 1, H = 2, Q = 3).
int formatLevel(QRecLevel level);

// Encodes text with libqrencode's own segmentation into exactly `version`.
QrCode encodeText(std::string_view text, int version, QRecLevel level, QRencodeMode hint = QR_MODE_8);
// Encodes prepared input with a forced mask pattern (0 to 7).
QrCode encodeWithMask(QRinput* input, int mask);
QrCode encodeInput(QRinput* input);

// The data modules as (row, column) in reading order: bit 8k + b of the
// symbol's codeword stream is module k * 8 + b of this list.
std::vector<std::pair<int, int>> dataModules(int version);

void flipModule(QrCode& code, int x, int y);

}  // namespace morvath::qr::testing

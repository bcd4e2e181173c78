/*
 * Turns libqrencode symbols into the decoder's QrCode bitmaps, so that tests can start from known
 * modules without drawing or sampling an image. The encode functions hand the raw result to a
 * QrcodePtr, which frees it once toQrCode has copied the modules. When libqrencode returns null
 * they record a test failure and return a default QrCode, so the calling test runs on.
 */
#include "qrencode_symbols.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qr/qr_code.hpp"

// Exported by libqrencode though missing from its header: encodes with a
// given mask pattern instead of the best-scoring one.
extern "C" QRcode* QRcode_encodeMask(QRinput* input, int mask);

namespace morvath::qr::testing {

QrCode toQrCode(const QRcode& symbol) {
  QrCode code;
  code.size = symbol.width;
  for (int y = 0; y < symbol.width; ++y) {
    for (int x = 0; x < symbol.width; ++x) {
      if (symbol.data[y * symbol.width + x] & 1) {
        const int i = y * symbol.width + x;
        // Bits run row by row without padding, lowest bit first: in a 21-module symbol x = 3, y =
        // 1 is i = 24, bit 0 of byte 3.
        code.cellBitmap[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
      }
    }
  }
  return code;
}

int formatLevel(QRecLevel level) {
  switch (level) {
    case QR_ECLEVEL_L:
      return 1;
    case QR_ECLEVEL_M:
      return 0;
    case QR_ECLEVEL_Q:
      return 3;
    case QR_ECLEVEL_H:
      return 2;
  }
  return -1;
}

namespace {

QrCode checked(QRcode* raw) {
  QrcodePtr symbol(raw);
  if (!symbol) {
    ADD_FAILURE() << "libqrencode could not encode";
    return {};
  }
  return toQrCode(*symbol);
}

}  // namespace

QrCode encodeText(std::string_view text, int version, QRecLevel level, QRencodeMode hint) {
  const std::string s(text);
  QrcodePtr symbol(QRcode_encodeString(s.c_str(), version, level, hint, 1));
  if (!symbol) {
    ADD_FAILURE() << "libqrencode could not encode";
    return {};
  }
  // libqrencode takes the version as a minimum and picks a larger one when the text does not fit.
  EXPECT_EQ(symbol->version, version) << "payload too long for the version";
  return toQrCode(*symbol);
}

QrCode encodeWithMask(QRinput* input, int mask) { return checked(QRcode_encodeMask(input, mask)); }

QrCode encodeInput(QRinput* input) { return checked(QRcode_encodeInput(input)); }

std::vector<std::pair<int, int>> dataModules(int version) {
  const int size = 17 + 4 * version;
  std::vector<std::pair<int, int>> order;
  // Two-column strips from the right, alternately upwards and downwards,
  // stepping over the vertical timing column.
  bool up = true;
  for (int right = size - 1; right > 0; right -= 2) {
    // With 21 modules right runs 20, 18, down to 8, then 6 becomes 5, and 3 and 1 follow.
    if (right == 6) right = 5;
    for (int step = 0; step < size; ++step) {
      const int row = up ? size - 1 - step : step;
      for (int col : {right, right - 1}) {
        if (!reservedCell(version, row, col)) order.emplace_back(row, col);
      }
    }
    up = !up;
  }
  return order;
}

void flipModule(QrCode& code, int x, int y) {
  const int i = y * code.size + x;
  code.cellBitmap[i / 8] ^= static_cast<uint8_t>(1u << (i % 8));
}

}  // namespace morvath::qr::testing

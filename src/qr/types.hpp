#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Records shared by the stages of the QR recognizer: the finder/grid stages
// produce a QrCode (sampled cell bitmap), the decoding stages turn it into QrData.
namespace morvath::qr {

struct Point {
  int64_t x = 0;
  int64_t y = 0;
};

// The result of decoding one code.
struct QrData {
  int version = 0;      // 1 to 40
  int eccLevel = 0;     // format bits as read: 0 = M, 1 = L, 2 = H, 3 = Q
  int mask = 0;         // 0 to 7
  int dataType = 0;     // highest segment mode seen among 1, 2, 4, 8; 0 if none
  std::string payload;  // decoded bytes, no terminator
  uint32_t eci = 0;     // last ECI designator read
};

// The error values of the recognizer; callers compare against these.
enum class QrError {
  None = 0,
  NoQrCode,         // "no QR code in image"
  InvalidGridSize,  // "invalid grid size"
  InvalidVersion,   // "invalid version"
  FormatEcc,        // "ecc format error"
  DataEcc,          // "ecc data error"
  DataOverflow,     // "data overflow"
  DataUnderflow,    // "data underflow"
};

std::string_view errorMessage(QrError error);

inline constexpr int kMaxBitmap = 3917;  // 177 x 177 modules, one bit each
inline constexpr int kMaxPayload = 8896;

// A sampled symbol. Module (x, y) is bit i = y * size + x, in byte i / 8 at
// bit position i % 8 counted from the least significant bit; 1 means dark.
struct QrCode {
  std::array<Point, 4> corners{};
  int size = 0;
  std::array<uint8_t, kMaxBitmap> cellBitmap{};
};

inline int gridBit(const QrCode& code, int x, int y) {
  const int i = y * code.size + x;
  return (code.cellBitmap[i >> 3] >> (i & 7)) & 1;
}

// One row of the version table (ISO/IEC 18004), indexed by the 2-bit
// error-correction code of the format information: 0 = M, 1 = L, 2 = H, 3 = Q.
struct RsParams {
  int bs = 0;  // codewords per short block
  int dw = 0;  // data codewords per short block
  int ns = 0;  // number of short blocks
};

struct VersionInfo {
  int dataBytes = 0;          // total codewords, data and error correction
  std::array<int, 7> apat{};  // alignment pattern positions, rest 0
  std::array<RsParams, 4> ecc{};
};

inline constexpr int kMaxVersion = 40;
// Rows 0 (all zero) to 40.
extern const std::array<VersionInfo, kMaxVersion + 1> kVersionDb;

}  // namespace morvath::qr

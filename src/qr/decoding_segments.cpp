/*
 * Reads the corrected data as a bit stream of segments, each a 4-bit mode followed by its
 * contents, and appends the decoded bytes to the payload. decodePayload dispatches on the mode,
 * and the segment decoders share the read position in ds through takeBits. A failing segment stops
 * decoding at once, with whatever was already appended left in the payload.
 */
#include <string_view>

#include "qr/decoding.hpp"

namespace morvath::qr {
namespace {

constexpr std::string_view kAlphaTable = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

enum Mode { kNumeric = 1, kAlpha = 2, kByte = 4, kEci = 7, kKanji = 8 };

// Character count field width by mode, for versions 1-9, 10-26 and 27-40.
int countBits(int mode, int version) {
  static constexpr int kNumericBits[] = {10, 12, 14};
  static constexpr int kAlphaBits[] = {9, 11, 13};
  static constexpr int kByteBits[] = {8, 16, 16};
  static constexpr int kKanjiBits[] = {8, 10, 12};
  const int range = version < 10 ? 0 : (version < 27 ? 1 : 2);
  switch (mode) {
    case kNumeric:
      return kNumericBits[range];
    case kAlpha:
      return kAlphaBits[range];
    case kByte:
      return kByteBits[range];
    default:
      return kKanjiBits[range];
  }
}

// One spare byte is kept free, hence the + 1.
bool wouldOverflow(const QrData& data, int add) {
  return static_cast<int64_t>(data.payload.size()) + add + 1 > kMaxPayload;
}

// Reads one group of digits, or returns false with the payload and read position untouched if too
// few bits are left.
bool numericTuple(QrData& data, Datastream& ds, int bits, int digits) {
  if (bitsRemaining(ds) < bits) return false;
  int value = takeBits(ds, bits);
  char text[3];
  // Filling from the last digit backwards keeps leading zeros: 42 read as three digits gives
  // "042".
  for (int i = digits - 1; i >= 0; --i) {
    text[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  data.payload.append(text, digits);
  return true;
}

QrError decodeNumeric(QrData& data, Datastream& ds) {
  int count = takeBits(ds, countBits(kNumeric, data.version));
  if (wouldOverflow(data, count)) return QrError::DataOverflow;
  for (; count >= 3; count -= 3) {
    if (!numericTuple(data, ds, 10, 3)) return QrError::DataUnderflow;
  }
  // One or two digits may remain after the groups of three: a count of 5 takes 10 bits, then 7.
  if (count >= 2) {
    if (!numericTuple(data, ds, 7, 2)) return QrError::DataUnderflow;
    count -= 2;
  }
  if (count >= 1 && !numericTuple(data, ds, 4, 1)) return QrError::DataUnderflow;
  return QrError::None;
}

bool alphaTuple(QrData& data, Datastream& ds, int bits, int n) {
  if (bitsRemaining(ds) < bits) return false;
  int value = takeBits(ds, bits);
  char text[2];
  for (int i = n - 1; i >= 0; --i) {
    // Two characters share a base 45 number: 461 = 10 * 45 + 11 gives "AB".
    text[i] = kAlphaTable[value % 45];
    value /= 45;
  }
  data.payload.append(text, n);
  return true;
}

QrError decodeAlpha(QrData& data, Datastream& ds) {
  int count = takeBits(ds, countBits(kAlpha, data.version));
  if (wouldOverflow(data, count)) return QrError::DataOverflow;
  for (; count >= 2; count -= 2) {
    if (!alphaTuple(data, ds, 11, 2)) return QrError::DataUnderflow;
  }
  if (count == 1 && !alphaTuple(data, ds, 6, 1)) return QrError::DataUnderflow;
  return QrError::None;
}

QrError decodeByte(QrData& data, Datastream& ds) {
  const int count = takeBits(ds, countBits(kByte, data.version));
  if (wouldOverflow(data, count)) return QrError::DataOverflow;
  // Checking the whole segment up front means a truncated one appends nothing.
  if (bitsRemaining(ds) < 8 * count) return QrError::DataUnderflow;
  for (int i = 0; i < count; ++i) data.payload.push_back(static_cast<char>(takeBits(ds, 8)));
  return QrError::None;
}

// Kanji characters stay in Shift JIS; the payload is bytes, not text.
QrError decodeKanji(QrData& data, Datastream& ds) {
  const int count = takeBits(ds, countBits(kKanji, data.version));
  if (wouldOverflow(data, 2 * count)) return QrError::DataOverflow;
  if (bitsRemaining(ds) < 13 * count) return QrError::DataUnderflow;
  for (int i = 0; i < count; ++i) {
    const int d = takeBits(ds, 13);
    // Splits the 13 bits into a high and a low byte in base 192: 3487 = 18 * 192 + 31 becomes
    // 0x121F, and adding 0x8140 gives 0x935F.
    const int w = (d / 192) * 256 + d % 192;
    // Shift JIS double-byte codes fall in two ranges; a sum past 0x9FFC moves to the one starting
    // at 0xE040, as 0x1F00 does.
    const int sjis = w + 0x8140 <= 0x9FFC ? w + 0x8140 : w + 0xC140;
    data.payload.push_back(static_cast<char>(sjis >> 8));
    data.payload.push_back(static_cast<char>(sjis & 0xFF));
  }
  return QrError::None;
}

// The designator keeps its length prefix bits: 0x80 0x1A reads as 0x801A.
QrError decodeEci(QrData& data, Datastream& ds) {
  if (bitsRemaining(ds) < 8) return QrError::DataUnderflow;
  uint32_t eci = static_cast<uint32_t>(takeBits(ds, 8));
  // The leading bits give the length: 10 means one more byte, 110 two more, so 0xC1 0x23 0x45
  // reads as 0xC12345. Other first bytes stand alone.
  if ((eci & 0xC0) == 0x80) {
    if (bitsRemaining(ds) < 8) return QrError::DataUnderflow;
    eci = (eci << 8) | static_cast<uint32_t>(takeBits(ds, 8));
  } else if ((eci & 0xE0) == 0xC0) {
    if (bitsRemaining(ds) < 16) return QrError::DataUnderflow;
    eci = (eci << 16) | static_cast<uint32_t>(takeBits(ds, 16));
  }
  data.eci = eci;
  return QrError::None;
}

}  // namespace

int bitsRemaining(const Datastream& ds) { return ds.dataBits - ds.ptr; }

// Takes bits most significant first and stops at the end of the data, returning just the bits it
// got: asking for 10 with 101 left yields 5. A short read is not reported, so the group and
// character readers check bitsRemaining beforehand.
int takeBits(Datastream& ds, int n) {
  int result = 0;
  for (; n > 0 && ds.ptr < ds.dataBits; --n, ++ds.ptr) {
    // Bit 10, for instance, is in byte 1 and is shifted down by 5.
    result = (result << 1) | ((ds.data[ds.ptr >> 3] >> (7 - (ds.ptr & 7))) & 1);
  }
  return result;
}

QrError decodePayload(QrData& data, Datastream& ds) {
  // Fewer than four leftover bits cannot hold a mode, so the payload ends normally without a
  // terminator.
  while (bitsRemaining(ds) >= 4) {
    const int mode = takeBits(ds, 4);
    QrError err = QrError::None;
    switch (mode) {
      case kNumeric:
        err = decodeNumeric(data, ds);
        break;
      case kAlpha:
        err = decodeAlpha(data, ds);
        break;
      case kByte:
        err = decodeByte(data, ds);
        break;
      case kKanji:
        err = decodeKanji(data, ds);
        break;
      case kEci:
        err = decodeEci(data, ds);
        break;
      default:
        // The terminator, structured append and every other mode end the payload.
        return QrError::None;
    }
    if (err != QrError::None) return err;
    // Mixed content reports its highest mode: numeric then byte gives 4, and a later alphanumeric
    // segment does not lower it. ECI is excluded because its 7 would outrank byte.
    if (mode != kEci && mode > data.dataType) data.dataType = mode;
  }
  return QrError::None;
}

}  // namespace morvath::qr

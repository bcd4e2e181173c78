/*
 * Decodes module grids made by libqrencode, with no picture in between, and compares the result
 * with what was encoded. Most tests fill a QRinput through append, turn it into a QrCode with one
 * of the encoding helpers and pass that to run, which returns the error and the decoded data
 * together. Between them they vary version, level, mask, segment modes, ECI headers and structured
 * append. The last test uses bare sizes that belong to no version.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "qr/qr_code.hpp"
#include "qrencode_symbols.hpp"

namespace morvath::qr {
namespace {

using testing::encodeInput;
using testing::encodeText;
using testing::encodeWithMask;
using testing::formatLevel;
using testing::QrinputPtr;

// These are libqrencode's level values. formatLevel must translate them before they index the ecc
// table or are compared with a decoded level, since the two orders differ.
constexpr QRecLevel kLevels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};

// Data bytes a symbol holds once its error correction is taken off; level is an index into the ecc
// table, not a QRecLevel. Blocks beyond the first p.ns are one byte longer but carry as many
// correction bytes. Version 5 with {33, 15, 2}: 134 - 66 = 68 bytes make 2 long blocks of 34, and
// 134 - 18 * 4 = 62.
int dataCodewords(int version, int level) {
  const auto& info = kVersionDb[version];
  const auto& p = info.ecc[level];
  const int longBlocks = (info.dataBytes - p.bs * p.ns) / (p.bs + 1);
  return info.dataBytes - (p.bs - p.dw) * (p.ns + longBlocks);
}

// The alphabet must not be empty. One passed as a string literal cannot contain a zero byte
// either, since the string_view made from it would end there.
std::string randomText(std::mt19937& rng, std::string_view alphabet, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(alphabet[rng() % alphabet.size()]);
  return s;
}

// ASSERT_EQ needs a function returning void, and on failure it leaves only this helper: the
// calling test is marked failed but runs on.
void append(QRinput* input, QRencodeMode mode, const std::string& s) {
  ASSERT_EQ(QRinput_append(input, mode, static_cast<int>(s.size()),
                           reinterpret_cast<const unsigned char*>(s.data())),
            0);
}

struct Decoded {
  QrError error;
  QrData data;
};

Decoded run(const QrCode& code) {
  Decoded d{};
  d.error = decode(code, d.data);
  return d;
}

// Every version at every level, each filled to about two thirds with a
// numeric, an alphanumeric and a byte segment (so the character count
// widths of every version range are read), under a forced mask that cycles
// through all eight patterns.
TEST(SymbolDecode, EveryVersionAndLevelWithAForcedMask) {
  std::mt19937 rng(4);
  for (int v = 1; v <= kMaxVersion; ++v) {
    for (QRecLevel level : kLevels) {
      const int fl = formatLevel(level);
      // Each level meets all eight masks within any eight consecutive versions.
      const int mask = (v + fl) % 8;
      SCOPED_TRACE(::testing::Message() << "version " << v << " level " << fl << " mask " << mask);
      // Sixty bits are set aside for the three segment headers, which take at most 12 mode bits
      // and 14 + 13 + 16 count bits. The rest is split in three and turned into characters at 3
      // digits per 10 bits, 2 alphanumerics per 11 and 1 byte per 8. Version 1 at level H has 72
      // bits, so share is 4 and max gives each segment one character: 57 bits in all.
      const int share = std::max(0, dataCodewords(v, fl) * 8 - 60) / 3;
      const std::string digits = randomText(rng, "0123456789", std::max(1, share * 3 / 10));
      const std::string alnum =
          randomText(rng, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:", std::max(1, share * 2 / 11));
      const std::string bytes = randomText(rng, "abcxyz{}~\x01\x7f\x80\xe9\xff", std::max(1, share / 8));

      QrinputPtr input(QRinput_new2(v, level));
      append(input.get(), QR_MODE_NUM, digits);
      append(input.get(), QR_MODE_AN, alnum);
      append(input.get(), QR_MODE_8, bytes);
      const QrCode code = encodeWithMask(input.get(), mask);
      // Stops if the encoder picked another version: the round would then no longer test the
      // version it names.
      ASSERT_EQ(code.size, 17 + 4 * v);

      const Decoded d = run(code);
      ASSERT_EQ(d.error, QrError::None) << errorMessage(d.error);
      EXPECT_EQ(d.data.payload, digits + alnum + bytes);
      EXPECT_EQ(d.data.version, v);
      EXPECT_EQ(d.data.eccLevel, fl);
      EXPECT_EQ(d.data.mask, mask);
      // Modes 1, 2 and 4 are all present; the highest one is reported.
      EXPECT_EQ(d.data.dataType, 4);
      EXPECT_EQ(d.data.eci, 0u);
    }
  }
}

TEST(SymbolDecode, EveryMaskOnTheSameData) {
  for (int mask = 0; mask < 8; ++mask) {
    SCOPED_TRACE(mask);
    QrinputPtr input(QRinput_new2(3, QR_ECLEVEL_M));
    append(input.get(), QR_MODE_8, "mask pattern check");
    const Decoded d = run(encodeWithMask(input.get(), mask));
    ASSERT_EQ(d.error, QrError::None) << errorMessage(d.error);
    EXPECT_EQ(d.data.mask, mask);
    EXPECT_EQ(d.data.payload, "mask pattern check");
  }
}

// libqrencode's own segmentation, around the versions where the count
// field widths change.
TEST(SymbolDecode, EncoderChosenSegments) {
  // dataType follows from the segments the encoder picks: digits alone give 1, and 300 digits
  // before "TAIL END" give 2 because the alphanumeric segment outranks the numeric one.
  const struct {
    int version;
    QRecLevel level;
    std::string text;
    int dataType;
  } cases[] = {
      {1, QR_ECLEVEL_H, "0123456", 1},
      {1, QR_ECLEVEL_Q, "HELLO 42", 2},
      {9, QR_ECLEVEL_M, "otpauth://totp/Example:root?secret=JBFHX9CSUMMI2IFV&issuer=Example", 4},
      {10, QR_ECLEVEL_L, "31415926535897932384626433832795028841971693993751058209749445923", 1},
      {26, QR_ECLEVEL_H, "ABC 123 $%*+-./: and some lower case text 0123456789012345", 4},
      {27, QR_ECLEVEL_Q, std::string(300, '7') + "TAIL END", 2},
      {40, QR_ECLEVEL_L, std::string(2000, 'x') + "0123456789012345678901234567890", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const Decoded d = run(encodeText(c.text, c.version, c.level));
    ASSERT_EQ(d.error, QrError::None) << errorMessage(d.error);
    EXPECT_EQ(d.data.payload, c.text);
    EXPECT_EQ(d.data.dataType, c.dataType);
  }
}

TEST(SymbolDecode, KanjiStaysShiftJis) {
  // Characters from both Shift JIS ranges (0x8140-0x9FFC and 0xE040-0xEBBF).
  const std::string sjis = "\x93\xfa\x96\x7b\x81\x40\x9f\xfc\xe0\x40\xea\xa4";
  // One version for each kanji count width: 8, 10 and 12 bits. At version 1 the two segments take
  // 36 + 90 = 126 of the 128 data bits, so the text cannot grow without leaving that version.
  for (int version : {1, 10, 27}) {
    SCOPED_TRACE(version);
    QrinputPtr input(QRinput_new2(version, QR_ECLEVEL_M));
    append(input.get(), QR_MODE_8, "id:");
    append(input.get(), QR_MODE_KANJI, sjis);
    const Decoded d = run(encodeInput(input.get()));
    ASSERT_EQ(d.error, QrError::None) << errorMessage(d.error);
    EXPECT_EQ(d.data.payload, "id:" + sjis);
    EXPECT_EQ(d.data.dataType, 8);
  }
}

TEST(SymbolDecode, EciDesignatorsAndUnchangedBytes) {
  const struct {
    unsigned eci;
    // Values up to 127 fit one byte whose prefix bit is 0, so they read back unchanged. Two-byte
    // designators start with the bits 10: 128 becomes 0x8000 + 0x80 = 0x8080.
    uint32_t read;  // the designator keeps its length prefix bits
  } cases[] = {{3, 3}, {26, 26}, {127, 127}, {128, 0x8080}, {16383, 0xBFFF}};
  // libqrencode 4.1 misplaces the prefix of three-byte designators (16384
  // and above); those are covered by hand-made bit streams instead.
  const std::string text = "caf\xc3\xa9";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eci);
    QrinputPtr input(QRinput_new2(2, QR_ECLEVEL_L));
    ASSERT_EQ(QRinput_appendECIheader(input.get(), c.eci), 0);
    append(input.get(), QR_MODE_8, text);
    const Decoded d = run(encodeInput(input.get()));
    ASSERT_EQ(d.error, QrError::None) << errorMessage(d.error);
    EXPECT_EQ(d.data.eci, c.read);
    // The bytes come back as they went in, whatever character set the ECI names; nothing is
    // converted.
    EXPECT_EQ(d.data.payload, text);
    EXPECT_EQ(d.data.dataType, 4);
  }
}

TEST(SymbolDecode, StructuredAppendGivesAnEmptyPayload) {
  struct StructFree {
    void operator()(QRinput_Struct* s) const { QRinput_Struct_free(s); }
  };
  struct ListFree {
    void operator()(QRcode_List* l) const { QRcode_List_free(l); }
  };
  std::unique_ptr<QRinput_Struct, StructFree> parts(QRinput_Struct_new());
  for (const char* text : {"first part", "second part"}) {
    // A raw pointer on purpose: once appended, the input belongs to the structure and
    // QRinput_Struct_free releases it. Holding it in a QrinputPtr as well would free it twice.
    QRinput* input = QRinput_new2(1, QR_ECLEVEL_L);
    append(input, QR_MODE_8, text);
    ASSERT_GE(QRinput_Struct_appendInput(parts.get(), input), 0);
  }
  // Has to follow the last append, because every header carries the number of parts and a parity
  // over all their data.
  ASSERT_EQ(QRinput_Struct_insertStructuredAppendHeaders(parts.get()), 0);
  std::unique_ptr<QRcode_List, ListFree> list(QRcode_encodeInputStructured(parts.get()));
  ASSERT_TRUE(list);
  // The header comes first in each symbol, so decoding ends there without an error and before any
  // text. The list owns the codes, which are only borrowed here.
  for (QRcode_List* e = list.get(); e != nullptr; e = e->next) {
    const Decoded d = run(testing::toQrCode(*e->code));
    EXPECT_EQ(d.error, QrError::None) << errorMessage(d.error);
    EXPECT_EQ(d.data.payload, "");
    EXPECT_EQ(d.data.dataType, 0);
  }
}

// Sizes of the form 17 + 4 * v with v outside 1 to 40 are version errors: 17 gives 0, 13 gives -1
// and 181 gives 41. Sizes off that pattern, such as 22 or 178, are grid errors. No module is set,
// so the size alone must decide.
TEST(SymbolDecode, GridSizesWithoutAVersion) {
  const struct {
    int size;
    QrError error;
  } cases[] = {{17, QrError::InvalidVersion},  {13, QrError::InvalidVersion},
               {181, QrError::InvalidVersion}, {22, QrError::InvalidGridSize},
               {0, QrError::InvalidGridSize},  {178, QrError::InvalidGridSize}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    QrCode code;
    code.size = c.size;
    EXPECT_EQ(run(code).error, c.error);
  }
}

}  // namespace
}  // namespace morvath::qr

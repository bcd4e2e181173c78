/*
 * Feeds hand-packed bit streams straight to decodePayload, with no symbol or error correction
 * involved, and checks the error, payload, data type and ECI value it leaves. Streams are lists of
 * fields that fill writes bit by bit into a Datastream; byteSegment and concat assemble the longer
 * ones. The version has to be set in the QrData before the call, because it selects the width of
 * the character counts. One test walks a table of short streams, good and broken, and the other
 * works at the edge of the payload limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qr/decoding.hpp"

namespace morvath::qr {
namespace {

// Builds a data bit stream field by field: {value, width} pairs.
struct Field {
  // Only the low `bits` bits are written; anything above them is dropped.
  uint32_t value;
  int bits;
};

// Appends at ds.dataBits, highest bit of each field first, and advances it. Bits are only ORed in,
// so the bytes beyond dataBits must be zero beforehand. For example {4, 4} followed by {2, 8}
// gives 0100 0000 0010: byte 0 is 0x40 and the top half of byte 1 is 2.
void fill(Datastream& ds, const std::vector<Field>& fields) {
  for (const auto& f : fields) {
    for (int b = f.bits - 1; b >= 0; --b) {
      if ((f.value >> b) & 1) ds.data[ds.dataBits >> 3] |= static_cast<uint8_t>(0x80 >> (ds.dataBits & 7));
      ++ds.dataBits;
    }
  }
}

// Mode 4, the length, then eight bits per byte. The caller must pass 16 count bits for a stream
// read as version 10 or later, or the decoder takes the count from the wrong bits. Going through
// unsigned char keeps bytes from 0x80 up in the range 0 to 255.
std::vector<Field> byteSegment(std::string_view text, int countBits = 8) {
  std::vector<Field> f{{4, 4}, {static_cast<uint32_t>(text.size()), countBits}};
  for (unsigned char ch : text) f.push_back({ch, 8});
  return f;
}

std::vector<Field> concat(std::initializer_list<std::vector<Field>> parts) {
  std::vector<Field> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The last three fields are checked on failing rows too, so they also fix what a failed decode
// leaves behind. A failed numeric segment keeps the tuples it had read, whereas a byte segment
// that is too long adds nothing, not even the bytes present. In these rows a failed segment leaves
// the data type at 0.
struct SegmentCase {
  const char* name;
  int version;
  std::vector<Field> stream;
  QrError error;
  std::string payload;
  int dataType;
  uint32_t eci;
};

// Some expected values, worked out: the alphanumeric pair 2047 is 45 * 45 + 22, and 45 wraps to 0,
// giving "0M"; the largest regular pair is 44 * 45 + 44 = 2024. Kanji 3642 is 18 * 192 + 186, so
// 0x12BA + 0x8140 = 0x93FA. Kanji 5952 is 31 * 192, and 0x1F00 + 0xC140 = 0xE040 is the first code
// of the upper range. In mixed streams the data type is that of the highest mode read: 1, 2, 4 or
// 8.
TEST(Segments, DecodeHandMadeStreams) {
  const SegmentCase cases[] = {
      {"numeric 8 digits as 3 + 3 + 2",
       1,
       {{1, 4}, {8, 10}, {12, 10}, {345, 10}, {67, 7}, {0, 4}},
       QrError::None,
       "01234567",
       1,
       0},
      {"numeric tuple 7 keeps leading zeros", 1, {{1, 4}, {3, 10}, {7, 10}}, QrError::None, "007", 1, 0},
      {"numeric single digit", 1, {{1, 4}, {1, 10}, {9, 4}}, QrError::None, "9", 1, 0},
      {"numeric tuple above 999 keeps its last three digits",
       1,
       {{1, 4}, {3, 10}, {1023, 10}},
       QrError::None,
       "023",
       1,
       0},
      {"numeric count is 12 bits from version 10", 10, {{1, 4}, {2, 12}, {42, 7}}, QrError::None, "42", 1, 0},
      {"numeric count is 14 bits from version 27", 27, {{1, 4}, {1, 14}, {5, 4}}, QrError::None, "5", 1, 0},
      {"alphanumeric pair and single",
       1,
       {{2, 4}, {3, 9}, {10 * 45 + 12, 11}, {41, 6}},
       QrError::None,
       "AC-",
       2,
       0},
      {"alphanumeric pair above 2024 wraps into the table",
       1,
       {{2, 4}, {2, 9}, {2047, 11}},
       QrError::None,
       "0M",
       2,
       0},
      {"alphanumeric count is 11 bits from version 10",
       10,
       {{2, 4}, {1, 11}, {44, 6}},
       QrError::None,
       ":",
       2,
       0},
      {"byte segment and terminator", 1, concat({byteSegment("ab\xff"), {{0, 4}, {0x61, 8}}}), QrError::None,
       "ab\xff", 4, 0},
      {"byte count is 16 bits from version 10", 10, byteSegment("hi", 16), QrError::None, "hi", 4, 0},
      {"byte count is 8 bits up to version 9", 9, byteSegment("hi", 8), QrError::None, "hi", 4, 0},
      {"numeric then byte", 1, concat({{{1, 4}, {2, 10}, {12, 7}}, byteSegment("x")}), QrError::None, "12x",
       4, 0},
      {"byte then kanji", 1, concat({byteSegment("k"), {{8, 4}, {1, 8}, {3642, 13}}}), QrError::None,
       "k\x93\xfa", 8, 0},
      {"kanji in the upper Shift JIS range",
       1,
       {{8, 4}, {2, 8}, {5952, 13}, {0, 13}},
       QrError::None,
       "\xe0\x40\x81\x40",
       8,
       0},
      {"alphanumeric after byte leaves data type 4", 1, concat({byteSegment("a"), {{2, 4}, {1, 9}, {1, 6}}}),
       QrError::None, "a1", 4, 0},
      {"structured append header first gives nothing", 1,
       concat({{{3, 4}, {0x01, 8}, {0x5A, 8}}, byteSegment("part")}), QrError::None, "", 0, 0},
      {"unknown mode ends the payload", 1, concat({byteSegment("ok"), {{5, 4}}, byteSegment("no")}),
       QrError::None, "ok", 4, 0},
      {"fewer than four bits left end the payload", 1, concat({byteSegment("z"), {{4, 3}}}), QrError::None,
       "z", 4, 0},
      {"one-byte ECI before bytes", 1, concat({{{7, 4}, {3, 8}}, byteSegment("\xe9t\xe9")}), QrError::None,
       "\xe9t\xe9", 4, 3},
      {"two-byte ECI keeps its prefix", 1, concat({{{7, 4}, {0x80, 8}, {0x1A, 8}}, byteSegment("a")}),
       QrError::None, "a", 4, 0x801A},
      {"three-byte ECI keeps its prefix", 1, concat({{{7, 4}, {0xC0, 8}, {0x4000, 16}}, byteSegment("a")}),
       QrError::None, "a", 4, 0xC04000},
      {"the last ECI wins and alone sets no data type",
       1,
       {{7, 4}, {3, 8}, {7, 4}, {26, 8}},
       QrError::None,
       "",
       0,
       26},
      {"byte segment longer than the stream",
       1,
       {{4, 4}, {3, 8}, {'a', 8}, {'b', 8}},
       QrError::DataUnderflow,
       "",
       0,
       0},
      {"numeric underflow keeps the tuples already read",
       1,
       {{1, 4}, {5, 10}, {123, 10}, {4, 3}},
       QrError::DataUnderflow,
       "123",
       0,
       0},
      {"alphanumeric single without its bits", 1, {{2, 4}, {1, 9}, {1, 5}}, QrError::DataUnderflow, "", 0, 0},
      {"kanji without its bits", 1, {{8, 4}, {2, 8}, {1, 13}}, QrError::DataUnderflow, "", 0, 0},
      {"ECI without its designator", 1, {{7, 4}, {3, 7}}, QrError::DataUnderflow, "", 0, 0},
      {"two-byte ECI cut short", 1, {{7, 4}, {0x80, 8}, {1, 7}}, QrError::DataUnderflow, "", 0, 0x0},
      {"three-byte ECI cut short", 1, {{7, 4}, {0xC0, 8}, {1, 15}}, QrError::DataUnderflow, "", 0, 0},
      {"8896 bytes announced", 10, {{4, 4}, {8896, 16}}, QrError::DataOverflow, "", 0, 0},
      {"8895 bytes fit the limit but not the stream",
       10,
       {{4, 4}, {8895, 16}},
       QrError::DataUnderflow,
       "",
       0,
       0},
      {"numeric digits count toward the limit", 40, {{1, 4}, {8896, 14}}, QrError::DataOverflow, "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Datastream ds;
    fill(ds, c.stream);
    QrData data;
    // Without the version the decoder could not tell a 10-bit numeric count from one of 12 or 14
    // bits.
    data.version = c.version;
    const QrError error = decodePayload(data, ds);
    EXPECT_EQ(error, c.error) << errorMessage(error);
    EXPECT_EQ(data.payload, c.payload);
    EXPECT_EQ(data.dataType, c.dataType);
    EXPECT_EQ(data.eci, c.eci);
  }
}

// The limit counts the payload already decoded: a later segment that would
// take it past 8896 bytes (one kept spare) is refused and the earlier bytes stay.
TEST(Segments, LimitCountsThePayloadSoFar) {
  // The tails use the count widths of version 40: 16 bits for bytes and 12 for kanji. The single
  // kanji, value 0, decodes to the two bytes 0x81 0x40.
  const std::vector<Field> oneByte{{4, 4}, {1, 16}, {'!', 8}};
  const std::vector<Field> oneKanji{{8, 4}, {1, 12}, {0, 13}};
  const struct {
    int digits;
    std::vector<Field> tail;
    size_t tailBytes;
    QrError error;
  } cases[] = {
      {8894, oneByte, 1, QrError::None},
      {8895, oneByte, 1, QrError::DataOverflow},
      {8893, oneKanji, 2, QrError::None},
      {8894, oneKanji, 2, QrError::DataOverflow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.digits << " digits, then " << c.tailBytes << " bytes");
    // Digits pack densely enough to reach the limit within one stream.
    std::vector<Field> stream{{1, 4}, {static_cast<uint32_t>(c.digits), 14}};
    // Three digits take 10 bits, a remaining pair 7 and a remaining single digit 4. For 8894
    // digits that is 2964 full groups and one pair, or 29647 bits.
    stream.insert(stream.end(), c.digits / 3, Field{0, 10});
    if (c.digits % 3 == 2) stream.push_back({0, 7});
    if (c.digits % 3 == 1) stream.push_back({0, 4});
    stream.insert(stream.end(), c.tail.begin(), c.tail.end());
    Datastream ds;
    fill(ds, stream);
    QrData data;
    data.version = 40;
    EXPECT_EQ(decodePayload(data, ds), c.error);
    // 8894 + 1 and 8893 + 2 both end at 8895, the largest size accepted; one digit more makes 8896
    // and the tail is refused whole. The kanji rows show that both bytes of a character are
    // counted before either is stored.
    EXPECT_EQ(data.payload.size(), c.digits + (c.error == QrError::None ? c.tailBytes : 0));
  }
}

}  // namespace
}  // namespace morvath::qr

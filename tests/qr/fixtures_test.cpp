// Symbols from a second, independent encoder (checked-in PNG files), read
// through qrscan and through recognize.
#include <gtest/gtest.h>
#include <png.h>

#include <string>

#include "qr/recognition.hpp"
#include "support/process.hpp"

namespace morvath::qr {
namespace {

const std::string kFixtures = std::string(MORVATH_SOURCE_DIR) + "/tests/qr/fixtures/";
const std::string kQrscan = std::string(MORVATH_BUILD_DIR) + "/tools/qrscan/qrscan";

// Expected values for one file; the payload is compared byte for byte.
struct Fixture {
  const char* file;
  std::string payload;
  int version;
  int eccLevel;  // as read: 0 = M, 1 = L, 2 = H, 3 = Q
  int dataType;
  int mask;  // -1: the encoder chose
};

// Digits followed by letters are expected as data type 4, the same as plain byte text, while the
// purely alphanumeric payload is 2.
const Fixture kCases[] = {
    {"alnum-v2-q.png", "HTTPS://EXAMPLE.ORG/QR-TEST", 2, 3, 2, -1},
    {"alnum-v2-q-grey.png", "HTTPS://EXAMPLE.ORG/QR-TEST", 2, 3, 2, -1},
    {"bytes-escape-v3-l.png", "C:\\vault\\caf\xc3\xa9\ttab", 3, 1, 4, -1},
    {"numeric-mixed-v4-h.png", "0123456789012345root@example", 4, 2, 4, -1},
    {"mask5-v5-l.png", "fixed mask pattern", 5, 1, 4, 5},
    {"colours-v7-m.png",
     "otpauth://totp/Example:ops?secret=JBSFL8BXZNGV2ZTBCHBWA0JNHBKK8HPBAXGGY6TARVUL3RTGKWCQB8WGHAKU0SNO&"
     "issuer=Example",
     7, 0, 4, -1},
};

TEST(Fixtures, DecodeWithTheirFields) {
  for (const Fixture& f : kCases) {
    png_image png{};
    // libpng's simplified reader requires the version to be set before the first call.
    png.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&png, (kFixtures + f.file).c_str()), 0) << f.file;
    // Chosen between the two read calls, this makes libpng convert grey or palette files to four
    // bytes a pixel. PNG_IMAGE_SIZE depends on it, so the buffer is sized afterwards.
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    ASSERT_NE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr), 0) << f.file;
    std::vector<QrData> codes;
    ASSERT_EQ(recognize(rgbaImage(pixels, png.width, png.height), codes), QrError::None) << f.file;
    // Asserted, not just expected, because codes[0] is read next.
    ASSERT_EQ(codes.size(), 1u) << f.file;
    EXPECT_EQ(codes[0].payload, f.payload) << f.file;
    EXPECT_EQ(codes[0].version, f.version) << f.file;
    EXPECT_EQ(codes[0].eccLevel, f.eccLevel) << f.file;
    EXPECT_EQ(codes[0].dataType, f.dataType) << f.file;
    if (f.mask >= 0) {
      EXPECT_EQ(codes[0].mask, f.mask) << f.file;
    }
  }
}

// Each line is the path, a tab and the payload, in argument order. A tab in the payload appears as
// \x09, so it cannot be taken for the separator, and a backslash becomes \x5c, so escapes stay
// unambiguous.
TEST(Qrscan, PrintsEscapedPayloadsPerFile) {
  const auto r =
      test::runProcess({kQrscan, kFixtures + "bytes-escape-v3-l.png", kFixtures + "alnum-v2-q-grey.png"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kFixtures + "bytes-escape-v3-l.png\tC:\\x5cvault\\x5ccaf\\xc3\\xa9\\x09tab\n" + kFixtures +
                       "alnum-v2-q-grey.png\tHTTPS://EXAMPLE.ORG/QR-TEST\n");
  EXPECT_EQ(r.err, "");
}

TEST(Qrscan, FilesWithoutACodeOrUnreadable) {
  // This source file serves as the input that is not a PNG. It comes first, so the second file's
  // output shows that scanning goes on after a failure, while the status still reports it.
  const std::string notPng = std::string(MORVATH_SOURCE_DIR) + "/tests/qr/fixtures_test.cpp";
  const auto r = test::runProcess({kQrscan, notPng, kFixtures + "mask5-v5-l.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kFixtures + "mask5-v5-l.png\tfixed mask pattern\n");
  EXPECT_NE(r.err.find(notPng + ": "), std::string::npos);

  // No code: nothing on standard output, the error on standard error.
  const auto blank = test::runProcess({kQrscan, kFixtures + "blank.png"});
  // A readable picture without a code is not a failure: the status stays 0, unlike the 1 for an
  // unreadable file.
  EXPECT_EQ(blank.status, 0);
  EXPECT_EQ(blank.out, "");
  EXPECT_EQ(blank.err, kFixtures + "blank.png: no QR code in image\n");

  // Running without arguments has a status of its own, 2.
  EXPECT_EQ(test::runProcess({kQrscan}).status, 2);
  const auto timed = test::runProcess({kQrscan, "--time", "3", kFixtures + "alnum-v2-q.png"});
  EXPECT_EQ(timed.status, 0);
  // stod throws if the output does not start with a number, which also fails the test.
  EXPECT_GT(std::stod(timed.out), 0.0);
}

}  // namespace
}  // namespace morvath::qr

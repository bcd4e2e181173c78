// Whole images through recognize and the Recognizer interface.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>

#include "pixel_dump.hpp"
#include "qr/recognition.hpp"
#include "qr/recognizer.hpp"
#include "test_images.hpp"

namespace morvath::qr {
namespace {

using testing::Canvas;

// A wrong result is recorded without stopping the test, so the list may come back empty. Callers
// therefore check its size or use at(0), which throws instead of reading past the end.
std::vector<QrData> decodeAll(const Image& image, QrError expected = QrError::None) {
  std::vector<QrData> codes;
  EXPECT_EQ(recognize(image, codes), expected);
  return codes;
}

// The format bits the encoder wrote (first copy), unmasked: level bits and mask.
int encodedFormat(const QRcode& s) {
  // Entry k is the column and row of format bit k. The path runs down column 8 and then left along
  // row 8, stepping over the timing modules at (8, 6) and (6, 8).
  static constexpr int kX[15] = {8, 8, 8, 8, 8, 8, 8, 8, 7, 5, 4, 3, 2, 1, 0};
  static constexpr int kY[15] = {0, 1, 2, 3, 4, 5, 7, 8, 8, 8, 8, 8, 8, 8, 8};
  int word = 0;
  for (int k = 14; k >= 0; --k) word = (word << 1) | (testing::dark(s, kX[k], kY[k]) ? 1 : 0);
  // The XOR removes the fixed format mask and the shift drops the ten check bits. Of the five bits
  // left, the upper two are the level and the lower three the mask pattern.
  return (word ^ 0x5412) >> 10;
}

TEST(Recognize, EveryVersionAndLevelDecodes) {
  struct Level {
    QRecLevel level;
    int bits;  // as read from the format information
  };
  const Level levels[] = {{QR_ECLEVEL_M, 0}, {QR_ECLEVEL_L, 1}, {QR_ECLEVEL_H, 2}, {QR_ECLEVEL_Q, 3}};
  std::set<int> masks;
  std::mt19937 rng(3);
  for (int version = 1; version <= kMaxVersion; ++version) {
    for (const Level& lv : levels) {
      // A payload of a third of the smallest capacity, different each time.
      std::string text;
      // Version 1 gets 2 to 6 characters, version 10 gets 52 to 56; the next line draws them from
      // printable ASCII, 0x20 to 0x7e.
      const int length = 2 + version * version / 2 + static_cast<int>(rng() % 5);
      for (int i = 0; i < length; ++i) text += static_cast<char>(0x20 + rng() % 95);
      auto sym = testing::encode(text, version, lv.level);
      ASSERT_TRUE(sym) << version;
      const int module = version < 15 ? 4 : 3;
      // Five light modules on each side, one more than the four-module quiet zone of the standard.
      Canvas c((sym->width + 10) * module, (sym->width + 10) * module);
      testing::drawSymbol(c, *sym, 5 * module, 5 * module, module);
      std::vector<QrData> codes;
      const QrError err = recognize(c.view(), codes);
      const std::string where = "version " + std::to_string(version) + " level " + std::to_string(lv.bits);
      ASSERT_EQ(err, QrError::None) << where;
      ASSERT_EQ(codes.size(), 1u) << where;
      EXPECT_EQ(codes[0].payload, text) << where;
      EXPECT_EQ(codes[0].version, version) << where;
      EXPECT_EQ(codes[0].eccLevel, lv.bits) << where;
      // The encoder picks the mask itself, so the expected value is read back from the symbol's
      // own format bits.
      EXPECT_EQ(codes[0].mask, encodedFormat(*sym) & 7) << where;
      EXPECT_EQ(codes[0].dataType, 4) << where;
      masks.insert(codes[0].mask);
    }
  }
  // All eight mask patterns must have turned up. This rests on the fixed seed and the payload
  // lengths, so changing either may need another look here.
  EXPECT_EQ(masks.size(), 8u);
}

TEST(Recognize, EveryVersionDecodesAtTwoToEightPixelsAModule) {
  std::mt19937 rng(5);
  for (int version = 1; version <= kMaxVersion; ++version) {
    std::string text;
    for (int i = 0; i < 2 + version * version / 2; ++i) text += static_cast<char>('a' + rng() % 26);
    auto sym = testing::encode(text, version, QR_ECLEVEL_M);
    ASSERT_TRUE(sym) << version;
    for (int module = 2; module <= 8; ++module) {
      Canvas c((sym->width + 10) * module, (sym->width + 10) * module);
      testing::drawSymbol(c, *sym, 5 * module, 5 * module, module);
      const std::vector<QrData> codes = decodeAll(c.view());
      ASSERT_EQ(codes.size(), 1u) << version << " at " << module;
      EXPECT_EQ(codes[0].payload, text) << version << " at " << module;
    }
  }
}

// A small symbol in the middle of a white canvas.
Canvas smallSymbol(uint8_t ink = 0) {
  // Version 1 has 21 modules, so at 3 pixels each the symbol covers x 40 to 102 and y 20 to 82.
  // The dump test relies on this position and on the canvas size.
  auto sym = testing::encode("hello, world", 1, QR_ECLEVEL_M);
  Canvas c(150, 120);
  testing::drawSymbol(c, *sym, 40, 20, 3, ink);
  return c;
}

TEST(Recognize, GreyAndColourImagesAreThresholdedByTheirLevels) {
  // Ink 160 is lighter than mid-grey: a fixed threshold at 128 would turn the whole picture light,
  // so the cut has to follow the levels present.
  for (const int ink : {0, 1, 60, 160}) {
    const Canvas c = smallSymbol(static_cast<uint8_t>(ink));
    EXPECT_EQ(decodeAll(c.view()).at(0).payload, "hello, world") << ink;
    const auto rgba = testing::toRgba(c);
    EXPECT_EQ(decodeAll(rgbaImage(rgba, c.w, c.h)).at(0).payload, "hello, world") << ink;
  }
}

TEST(Recognize, LightSymbolsOnDarkGround) {
  Canvas c = smallSymbol();
  for (uint8_t& g : c.grey) g = static_cast<uint8_t>(255 - g);
  EXPECT_EQ(decodeAll(c.view()).at(0).payload, "hello, world");
}

TEST(Recognize, BoundsAwayFromTheOriginGiveTheSameResult) {
  const Canvas c = smallSymbol();
  // The canvas inside a larger buffer: rows padded, bounds starting at (37, 11).
  const int64_t stride = c.w + 9;
  // The nine spare bytes at the end of each row are 0, which is dark. Reading rows by width
  // instead of stride would shift each row further and break the symbol.
  std::vector<uint8_t> buffer(stride * c.h, 0);
  for (int64_t y = 0; y < c.h; ++y) std::copy_n(&c.grey[y * c.w], c.w, &buffer[y * stride]);
  Image view{ImageKind::Grey, Rectangle{{37, 11}, {37 + c.w, 11 + c.h}}, buffer, stride, {}};
  const auto moved = decodeAll(view);
  const auto plain = decodeAll(c.view());
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].payload, plain[0].payload);

  // The same through pixels read as colours, at the same odd bounds.
  view.kind = ImageKind::Other;
  view.at = [&](int64_t x, int64_t y) {
    // The callback gets image coordinates, so the bounds' origin is taken off first: (37, 11)
    // reads buffer[0]. Multiplying by 257 spreads 8 bits over 16, so 255 becomes 65535.
    const uint16_t g = buffer[(y - 11) * stride + (x - 37)] * 257;
    return Colour{g, g, g, 0xffff};
  };
  EXPECT_EQ(decodeAll(view).at(0).payload, "hello, world");
}

TEST(Recognize, ImagesWithoutACode) {
  Canvas white(200, 100, 255);
  Canvas black(200, 100, 0);
  Canvas noise(200, 100);
  std::mt19937 rng(5);
  for (auto& v : noise.grey) v = rng() % 2 ? 0 : 255;
  for (const Canvas* c : {&white, &black, &noise}) decodeAll(c->view(), QrError::NoQrCode);
  // Zero columns by four rows, and below a width of -3. Neither image has pixel data, so the
  // bounds must be turned down before a pixel is read.
  const Image empty{ImageKind::Grey, Rectangle{{5, 5}, {5, 9}}, {}, 0, {}};
  decodeAll(empty, QrError::NoQrCode);
  const Image inverted{ImageKind::Grey, Rectangle{{5, 5}, {2, 9}}, {}, 0, {}};
  decodeAll(inverted, QrError::NoQrCode);
}

// The interface step by step gives what recognize gives.
TEST(Recognizer, InterfaceMatchesRecognize) {
  EXPECT_EQ(newRecognizer(0, 10), nullptr);
  EXPECT_EQ(newRecognizer(10, -1), nullptr);
  const Canvas c = smallSymbol();
  auto r = newRecognizer(c.w, c.h);
  ASSERT_NE(r, nullptr);
  // The order matters: begin, then the pixels, then end, and only after that count and decode.
  r->begin();
  for (int64_t y = 0; y < c.h; ++y) {
    for (int64_t x = 0; x < c.w; ++x) r->setPixel(x, y, c.grey[y * c.w + x]);
  }
  r->end();
  ASSERT_EQ(r->count(), 1);
  QrData first;
  QrData second;
  EXPECT_EQ(r->decode(0, first), QrError::None);
  // Decoding the same index again must succeed as well, so the first call may not use up or alter
  // what the second one needs.
  EXPECT_EQ(r->decode(0, second), QrError::None);
  EXPECT_EQ(first.payload, "hello, world");
  EXPECT_EQ(second.payload, first.payload);  // a fresh record each time
}

// Runs in an empty temporary working directory.
class InScratchDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    // mkdtemp writes the final name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/qrdumpXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the scratch directory before deleting it, so that the process is not left in a
    // working directory that no longer exists.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  bool empty() const { return std::filesystem::is_empty(dir_); }
  std::filesystem::path old_;
  std::filesystem::path dir_;
};

using PixelDump = InScratchDirectory;

TEST_F(PixelDump, OnlyAnExplicitDumpWritesAFile) {
  const Canvas c = smallSymbol();
  // The full recognition runs first and must leave the directory empty; otherwise the file found
  // later would prove nothing about dumpPixels.
  decodeAll(c.view());
  EXPECT_TRUE(empty());

  auto r = newRecognizer(c.w, c.h);
  r->begin();
  for (int64_t y = 0; y < c.h; ++y) {
    for (int64_t x = 0; x < c.w; ++x) r->setPixel(x, y, c.grey[y * c.w + x]);
  }
  r->end();
  qrscan::dumpPixels(*r, c.w, c.h);
  const std::filesystem::path file = dir_ / "1_150x120-dump.png";
  ASSERT_TRUE(std::filesystem::exists(file));
  // Read back: white for light, the labelled class for the pixels of labelled regions.
  png_image png{};
  // libpng's simplified API expects a zeroed structure with the version set before reading begins.
  png.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&png, file.c_str()), 0);
  // Chosen between begin and finish, the format makes libpng deliver one grey byte per pixel;
  // PNG_IMAGE_SIZE depends on it, giving 150 * 120 = 18000 bytes here.
  png.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  ASSERT_NE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr), 0);
  ASSERT_EQ(png.width, 150u);
  ASSERT_EQ(png.height, 120u);
  EXPECT_EQ(pixels[0], 255);
  // The top-left finder's ring starts at (40, 20) and was labelled.
  EXPECT_EQ(pixels[20 * 150 + 40], kPixelLabelled);
}

}  // namespace
}  // namespace morvath::qr

/*
 * Checks the conversion of raw server pixels to grey in stages: the grey of a single colour, the
 * widening of narrow channels, whole images in several pixel layouts, and the layouts that are
 * refused. For the whole images, pack() writes known colours in a given layout and toGrey() reads
 * them back, while expectedGrey() works out the answer from the colours alone. The expected values
 * rest on greyOf() and channelTo8(), which have tests with fixed numbers of their own.
 */
#include "mfa/grey.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace morvath::mfa {
namespace {

struct Rgb {
  uint8_t r, g, b;
};

TEST(GreyOf, KnownColours) {
  struct Case {
    Rgb colour;
    uint8_t grey;
  };
  // Full red, green and blue give 76, 150 and 29, which add up to 255, so white stays exactly 255.
  // Equal channels keep their value, as 128 and 32 show.
  const Case cases[] = {
      {{0, 0, 0}, 0},
      {{255, 255, 255}, 255},
      {{128, 128, 128}, 128},
      {{32, 32, 32}, 32},
      {{255, 0, 0}, 76},
      {{0, 255, 0}, 150},
      {{0, 0, 255}, 29},
      {{0x12, 0x34, 0x56}, 45},
      {{200, 100, 50}, 124},
      // The darkest colours count as black; a step more does not.
      {{3, 0, 0}, 0},
      {{0, 1, 0}, 0},
      {{1, 1, 0}, 0},
      {{0, 2, 0}, 1},
      {{0, 0, 9}, 1},
      {{1, 1, 1}, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(greyOf(c.colour.r, c.colour.g, c.colour.b), c.grey)
        << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b);
}

// Packs 8-bit colours the way a server with `format` would store them: each
// channel narrowed to its mask's width, the pixel laid out in the byte order.
std::vector<uint8_t> pack(const std::vector<Rgb>& colours, const PixelFormat& f, int bytesPerLine,
                          int width) {
  const int bytes = f.bitsPerPixel / 8;
  // The filler 0xee stays in the row padding, so a reader that strays into it gets a wrong grey.
  // The number of colours must be a multiple of width, as a part row would get no space.
  std::vector<uint8_t> data(static_cast<size_t>(bytesPerLine) * (colours.size() / width), 0xee);
  // With 565 masks the colour 0x12, 0x34, 0x56 becomes 2 << 11, 13 << 5 and 10, together 0x11aa.
  // The cap at 8 keeps the right shift from going negative for masks wider than 8 bits.
  const auto place = [](uint8_t v, uint32_t mask) {
    const int bits = std::popcount(mask);
    return (static_cast<uint32_t>(v) >> (8 - std::min(bits, 8))) << std::countr_zero(mask);
  };
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint32_t p =
        place(colours[i].r, f.redMask) | place(colours[i].g, f.greenMask) | place(colours[i].b, f.blueMask);
    uint8_t* at = data.data() + (i / width) * bytesPerLine + (i % width) * bytes;
    for (int k = 0; k < bytes; ++k) {
      // The lowest byte comes first unless msbFirst is set: 0x11aa is stored as aa 11, or as 11 aa
      // with msbFirst. For three bytes the msbFirst shifts are 16, 8 and 0.
      const int shift = 8 * (f.msbFirst ? bytes - 1 - k : k);
      at[k] = static_cast<uint8_t>(p >> shift);
    }
  }
  return data;
}

// Repeats the loss of bits that pack() causes, then widens again, so the comparison can be exact
// in shallow layouts too. Masks may have at most 8 bits here, or the shift would be negative.
uint8_t expectedGrey(Rgb c, const PixelFormat& f) {
  const auto narrowed = [](uint8_t v, uint32_t mask) {
    const int bits = std::popcount(mask);
    return channelTo8(v >> (8 - bits), bits);
  };
  return greyOf(narrowed(c.r, f.redMask), narrowed(c.g, f.greenMask), narrowed(c.b, f.blueMask));
}

TEST(ToGrey, EveryLayoutGivesTheGreyOfEachPixel) {
  struct Case {
    const char* name;
    PixelFormat format;
  };
  const Case layouts[] = {
      {"32 bpp BGRX (the usual)", {32, false, 0xff0000, 0x00ff00, 0x0000ff}},
      {"32 bpp big-endian", {32, true, 0xff0000, 0x00ff00, 0x0000ff}},
      {"32 bpp RGBX masks", {32, false, 0x0000ff, 0x00ff00, 0xff0000}},
      {"32 bpp alpha in the low byte", {32, false, 0xff000000, 0x00ff0000, 0x0000ff00}},
      {"24 bpp packed", {24, false, 0xff0000, 0x00ff00, 0x0000ff}},
      {"24 bpp big-endian", {24, true, 0xff0000, 0x00ff00, 0x0000ff}},
      {"16 bpp 565", {16, false, 0xf800, 0x07e0, 0x001f}},
      {"16 bpp 565 big-endian", {16, true, 0xf800, 0x07e0, 0x001f}},
      {"8 bpp 332", {8, false, 0xe0, 0x1c, 0x03}},
  };
  // Three rows of two, with rows padded beyond the pixels as servers do.
  const std::vector<Rgb> colours = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},
                                    {0, 255, 0}, {0, 0, 255},     {0x12, 0x34, 0x56}};
  const int width = 2;
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // An empty string means that the layout can be read.
    ASSERT_EQ(checkPixelFormat(layout.format), "");
    // At 24 bpp this is 2 * 24 / 8 + 5 = 11 bytes, so a reader that stepped by the 6 pixel bytes
    // would start its second row in the padding.
    const int bytesPerLine = width * layout.format.bitsPerPixel / 8 + 5;
    const auto data = pack(colours, layout.format, bytesPerLine, width);
    const GreyImage grey = toGrey({data, bytesPerLine, width, 3, layout.format});
    ASSERT_EQ(grey.width, width);
    ASSERT_EQ(grey.height, 3);
    ASSERT_EQ(grey.pixels.size(), colours.size());
    for (size_t i = 0; i < colours.size(); ++i)
      EXPECT_EQ(grey.pixels[i], expectedGrey(colours[i], layout.format)) << "pixel " << i;
    EXPECT_EQ(grey.pixels[0], 0);  // black stays the recognizer's dark in every depth
    EXPECT_EQ(grey.pixels[1], 255);
  }
}

TEST(ToGrey, NarrowChannelsWidenToTheFullRange) {
  EXPECT_EQ(channelTo8(31, 5), 255);
  EXPECT_EQ(channelTo8(0, 5), 0);
  // 16 * 255 / 31 is about 131.6, which gives 132. A plain shift by 3 would give 128 here, and 248
  // instead of 255 for the full value 31.
  EXPECT_EQ(channelTo8(16, 5), 132);
  EXPECT_EQ(channelTo8(1023, 10), 255);
  EXPECT_EQ(channelTo8(200, 8), 200);
}

TEST(CheckPixelFormat, RefusesLayoutsItCannotRead) {
  const PixelFormat refused[] = {
      {12, false, 0xf00, 0x0f0, 0x00f},           // odd pixel size
      {32, false, 0, 0x00ff00, 0x0000ff},         // missing channel
      {32, false, 0xff00ff, 0x00ff00, 0x0000ff},  // gap in a mask
      {16, false, 0xff0000, 0x00ff00, 0x0000ff},  // mask wider than the pixel
      {32, false, 0x3ffff, 0x0, 0x0},             // channel over 16 bits
  };
  // The mask is printed to tell which layout was wrongly accepted.
  for (const auto& f : refused) EXPECT_NE(checkPixelFormat(f), "") << f.redMask;
}

}  // namespace
}  // namespace morvath::mfa

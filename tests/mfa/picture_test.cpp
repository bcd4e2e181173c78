// Pictures decoded in memory: PNG in its colour types, JPEG, and what is not a picture.
#include "mfa/picture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>

#include "mfa/picture_file.hpp"
#include "mfa/picture_payloads.hpp"
#include "mfa/screen_qr.hpp"
#include "mfa/stdin_redirect.hpp"
#include "support/error_text.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace morvath::mfa {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The address in the label and the long secret make this a realistic amount of data for the code;
// the tests compare it as text and do not parse it.
constexpr const char* kPayload =
    "otpauth://totp/"
    "AWS:root@example.com?secret=JBSFL8BXZNGV2ZTBCHBWA0JNHBKK8HPBAXGGY6TARVUL3RTGKWCQB8WGHAKU0SNO";

// Reads in binary mode, as the pictures must arrive byte for byte. A file that cannot be opened
// gives an empty string, which the decoder then reports as an empty picture.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A failed ASSERT leaves only this function, and it can stand here because the return type is
// void. The caller carries on, and its own checks then fail on the missing output.
void run(const std::vector<std::string>& argv) {
  const auto r = test::runProcess(argv);
  ASSERT_EQ(r.status, 0) << argv[0] << ": " << r.err;
}

// The code drawn by qrencode, then laid on a page by ImageMagick in the given
// output format (PNG24:, PNG8:, PNG32:, JPG:, ...).
std::string drawnCode(const test::TempDir& dir, const std::string& format, const std::string& extra = "") {
  const auto code = dir.path() / "code.png";
  run({"qrencode", "-o", code.string(), "-s", "5", "-m", "4", kPayload});
  // The colon is dropped for the extension, so "PNG24:" writes page.PNG24. The output kind comes
  // from the prefix put before the path below, not from the extension.
  const auto out = dir.path() / ("page." + format.substr(0, format.size() - 1));
  // The page is larger than the code, which lies 20 pixels from the left and 10 from the top, so
  // the recognizer has to find it. The optional last argument is the page colour, white if empty.
  std::vector<std::string> argv = {
      "convert",     "-size",     "400x300", "xc:" + (extra.empty() ? "white" : extra),
      code.string(), "-geometry", "+20+10",  "-composite"};
  argv.push_back(format + out.string());
  run(argv);
  return slurp(out);
}

TEST(DecodePicture, EveryKindOfPictureGivesTheCodeBack) {
  test::TempDir dir;
  // The kinds differ in colour depth or, for JPG, in lossy compression, yet the same payload must
  // come back from all four.
  for (const std::string format : {"PNG24:", "PNG8:", "PNG48:", "JPG:"}) {
    SCOPED_TRACE(format);
    const Result<GreyImage> picture = decodePicture(drawnCode(dir, format));
    ASSERT_EQ(errorText(picture), "");
    EXPECT_EQ(picture.value().width, 400);
    EXPECT_EQ(picture.value().height, 300);
    EXPECT_THAT(payloads(picture), ::testing::ElementsAre(kPayload));
  }
}

TEST(DecodePicture, GreyIsTheLumaOfEachColourAndTransparencyIsWhite) {
  test::TempDir dir;
  const auto file = dir.path() / "p.png";
  // Left half red, right half fully transparent.
  run({"convert", "-size", "4x2", "xc:#ff0000", "-alpha", "set", "-region", "2x2+2+0", "-alpha",
       "transparent", "PNG32:" + file.string()});
  const std::string bytes = slurp(file);
  // Calls the PNG decoder directly to see the greys as they are before decodePicture() splits them
  // into black and white.
  const Result<GreyImage> picture =
      decodePng(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_EQ(errorText(picture), "");
  ASSERT_EQ(picture.value().width, 4);
  EXPECT_EQ(picture.value().pixels[0], greyOf(255, 0, 0));
  // Pixels are stored row by row, so in this 4 by 2 picture index 3 is the right end of the first
  // row and 7 that of the second, both in the transparent half.
  EXPECT_EQ(picture.value().pixels[3], 255);
  EXPECT_EQ(picture.value().pixels[7], 255);
  // Decoded as a picture, red is the dark class.
  const Result<GreyImage> split = decodePicture(bytes);
  ASSERT_EQ(errorText(split), "");
  // Red has the grey 76, and with the white half as the other class it becomes plain black.
  EXPECT_EQ(split.value().pixels[0], 0);
  EXPECT_EQ(split.value().pixels[3], 255);
}

TEST(SplitDarkFromLight, SeparatesTheTwoClassesOfAPictureAndLeavesOneLevelAlone) {
  struct Case {
    std::vector<uint8_t> in, out;
  };
  // The second case shows that the classes are relative: 90 to 100 turn to 0 and 200 to 210 turn
  // to 255. With a single level there is no second class, so 128 must stay 128 and not be pushed
  // to either end.
  for (const auto& c : std::vector<Case>{
           {{3, 250, 20, 231, 0, 255}, {0, 255, 0, 255, 0, 255}},     // a JPEG's noisy black and white
           {{90, 200, 100, 210, 95, 205}, {0, 255, 0, 255, 0, 255}},  // grey on lighter grey
           {{128, 128, 128, 128}, {128, 128, 128, 128}},              // one level: nothing to split
           {{255, 255, 255, 255}, {255, 255, 255, 255}},
       }) {
    // One row of pixels, sized before the copy because std::copy writes into existing elements and
    // does not grow the buffer.
    GreyImage image{static_cast<int>(c.in.size()), 1, qr::PixelBuffer(c.in.size())};
    std::copy(c.in.begin(), c.in.end(), image.pixels.begin());
    splitDarkFromLight(image);
    EXPECT_THAT(std::vector<uint8_t>(image.pixels.begin(), image.pixels.end()),
                ::testing::ElementsAreArray(c.out));
  }
}

// A PNG signature and header chunk declaring the given size, with a valid checksum.
std::string pngHeader(uint32_t width, uint32_t height) {
  // The chunk begins with its type because the PNG checksum covers type and data but not the
  // length in front of them.
  std::string chunk = "IHDR";
  // PNG numbers have the highest byte first: 40000 is written as 00 00 9c 40.
  for (const uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>((v >> shift) & 0xff));
  // The length is passed explicitly because the text holds zero bytes, at which a plain C string
  // would end.
  chunk += std::string("\x08\x02\x00\x00\x00", 5);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
  std::string png = "\x89PNG\r\n\x1a\n";
  // The declared length 13 counts the two sizes of 4 bytes and the 5 bytes after them, without the
  // type.
  png += std::string("\x00\x00\x00\x0d", 4) + chunk;
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<char>((crc >> shift) & 0xff));
  return png;
}

TEST(DecodePicture, RefusesWhatIsNotAWholePicture) {
  test::TempDir dir;
  const std::string png = drawnCode(dir, "PNG24:");
  const std::string jpeg = drawnCode(dir, "JPG:");
  struct Case {
    std::string name, bytes, error;
  };
  // The forged header takes 8 + 4 + 17 + 4 = 33 bytes, so png.substr(33) continues right behind
  // the real header and only the header differs. Its checksum must be valid, or the picture would
  // be refused as damaged before its 1.6 billion pixels count. The 20-byte case ends inside the
  // header chunk, after the width.
  for (const auto& c : std::vector<Case>{
           {"empty", "", "the picture is empty"},
           {"text", "otpauth://totp/x?secret=ABC\n", "not a PNG or JPEG picture"},
           {"gif", "GIF89a\x01\x00\x01\x00", "not a PNG or JPEG picture"},
           {"png cut short", png.substr(0, png.size() / 2), "damaged PNG picture"},
           {"png header only", png.substr(0, 20), "not a readable PNG picture"},
           {"jpeg header only", jpeg.substr(0, 40), "JPEG picture"},
           {"png of a billion pixels", pngHeader(40000, 40000) + png.substr(33), "is too large"},
       }) {
    SCOPED_TRACE(c.name);
    const Result<GreyImage> picture = decodePicture(c.bytes);
    ASSERT_FALSE(picture.ok());
    // All of these are the input's doing, so the kind is checked as well as the words.
    EXPECT_EQ(picture.error().kind, Error::Kind::Input);
    EXPECT_THAT(errorText(picture), HasSubstr(c.error));
  }
}

TEST(ReadPictureFile, ReadsAFileOrStandardInputAndNamesWhatFailed) {
  test::TempDir dir;
  const std::string jpeg = drawnCode(dir, "JPG:");
  const auto file = dir.writeFile("code.jpg", jpeg);
  EXPECT_THAT(payloads(readPictureFile(file.string())), ::testing::ElementsAre(kPayload));
  {
    // The block limits the life of the redirection, so the checks after it run with StdinFrom
    // gone. The name "-" stands for standard input.
    StdinFrom in(jpeg);
    EXPECT_THAT(payloads(readPictureFile("-")), ::testing::ElementsAre(kPayload));
  }
  const auto missing = (dir.path() / "missing.png").string();
  EXPECT_THAT(errorText(readPictureFile(missing)), StartsWith("cannot open " + missing + ": "));
  EXPECT_EQ(errorText(readPictureFile(dir.writeFile("notes.txt", "hello").string())),
            (dir.path() / "notes.txt").string() + ": not a PNG or JPEG picture");
  // A directory can be opened but not read, so it gets a different message from the missing file
  // above.
  EXPECT_THAT(errorText(readPictureFile(dir.path().string())), StartsWith("cannot read "));
}

}  // namespace
}  // namespace morvath::mfa

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "qr/label_buffer.hpp"
#include "qr/pixel_buffer.hpp"
#include "qr/types.hpp"

// The recognizer's state for one image and its public interface.
namespace morvath::qr {

// Region codes live beside the pixels, so only memory bounds their number;
// the limits keep a picture full of noise from taking unbounded time.
inline constexpr int kMaxRegions = 1 << 22;
inline constexpr int kMaxCapstones = 256;
inline constexpr int kMaxGrids = 32;
inline constexpr int kMaxFillDepth = 4096;

// Pixel classes after binarisation. A labelled pixel's region code (2 and
// above) is in the label buffer.
inline constexpr uint8_t kPixelLight = 0;
inline constexpr uint8_t kPixelDark = 1;
inline constexpr uint8_t kPixelLabelled = 2;

struct Region {
  Point seed;
  int64_t count = 0;
  // Sums of the pixels' coordinates, for the region's centroid.
  int64_t sumX = 0;
  int64_t sumY = 0;
  int capstone = -1;  // or kNoCapstone
};
// A stone found off its ring's center: the region takes part in no capstone.
inline constexpr int kNoCapstone = -2;

struct Capstone {
  int ring = 0;
  int stone = 0;
  std::array<Point, 4> corners{};
  Point center;
  std::array<double, 8> c{};
  int grid = -1;
};

struct Grid {
  std::array<int, 3> caps{};  // caps[1] is the corner (top-left) capstone
  int alignRegion = -1;
  Point align;
  std::array<Point, 3> tpep{};
  int64_t hscan = 0;
  int64_t vscan = 0;
  int gridSize = 0;
  std::array<double, 8> c{};
};

// All of the state of one recognition.
struct RecognizerState {
  PixelBuffer pixels;  // w * h bytes, row-major
  LabelBuffer labels;  // region codes of the labelled pixels, made on first use
  int64_t w = 0;
  int64_t h = 0;
  std::vector<Region> regions = std::vector<Region>(2);  // index = code; 0 and 1 stand for the pixel classes
  int regionCount = 0;
  std::array<Capstone, kMaxCapstones> capstones{};
  int capstoneCount = 0;
  std::array<Grid, kMaxGrids> grids{};
  int gridCount = 0;

  // The buffer starts all 0.
  RecognizerState(int64_t width, int64_t height)
      : pixels(static_cast<size_t>(width * height)), w(width), h(height) {}
  uint8_t& at(int64_t x, int64_t y) { return pixels[static_cast<size_t>(y * w + x)]; }
  uint8_t at(int64_t x, int64_t y) const { return pixels[static_cast<size_t>(y * w + x)]; }
  bool inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  // The pixel class or region code of pixel i (= y * w + x).
  int32_t label(size_t i) const { return pixels[i] < kPixelLabelled ? pixels[i] : labels[i]; }
  int32_t label(int64_t x, int64_t y) const { return label(static_cast<size_t>(y * w + x)); }
  // Empties the state for another pass over the same picture, keeping both
  // buffers as they are: a pass writes every pixel before it reads one, and
  // reads a label only where its pixel says it was written, so neither needs
  // clearing, and the pages an earlier pass's labelling touched are not
  // faulted in again (a fresh label buffer costs a page fault per row a fill
  // reaches, more than the fill itself on a photo).
  void startOver() {
    regions.assign(2, Region{});
    regionCount = 0;
    capstones.fill(Capstone{});
    capstoneCount = 0;
    grids.fill(Grid{});
    gridCount = 0;
  }
  // Made before the first label is written.
  void ensureLabels() {
    if (!labels) labels = LabelBuffer(static_cast<size_t>(w * h));
  }
  void setLabel(size_t i, int32_t value) {
    if (value < kPixelLabelled) {
      pixels[i] = static_cast<uint8_t>(value);
    } else {
      pixels[i] = kPixelLabelled;
      labels[i] = value;
    }
  }
};

// The caller's view: begin, setPixel for every pixel, end, then count,
// decode and pixels as often as wanted. One instance serves one image.
class Recognizer {
 public:
  virtual ~Recognizer() = default;
  virtual void begin() = 0;
  virtual int count() const = 0;
  // Decodes grid i (0 <= i < count()) into a fresh record.
  virtual QrError decode(int i, QrData& data) const = 0;
  // The w x h buffer: grey levels before end, pixel classes and region codes after.
  virtual std::span<const uint8_t> pixels() const = 0;
  virtual void end() = 0;
  virtual void setPixel(int64_t x, int64_t y, uint8_t value) = 0;
};

// A recognizer for a w x h image, or none unless both are positive.
std::unique_ptr<Recognizer> newRecognizer(int64_t w, int64_t h);

}  // namespace morvath::qr

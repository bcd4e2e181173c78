#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qr/function_ref.hpp"
#include "qr/image.hpp"
#include "qr/recognizer.hpp"
#include "qr/types.hpp"

// The stages of recognition, each in its own file, working on one recognizer state.
namespace morvath::qr {

// grey_luminance.cpp: 8-bit colour to 8-bit grey (linear-light luminance, gamma 2.2).
uint8_t toGreyLuminance(uint8_t r, uint8_t g, uint8_t b);

// threshold.cpp: adaptive binarisation of the grey buffer into 0 (light) / 1 (dark).
void threshold(RecognizerState& q);
// A stretch of equal grey levels within a row.
struct GreyRun {
  int64_t start;
  int64_t length;
  uint8_t grey;
};
// A row source writes row y's grey levels into `row` (its bytes in the
// buffer) and the same levels as runs, left to right, into `runs` (room for
// w), and returns how many runs: source(y, row, runs). Runs shorter than 64
// pixels may be given in any pieces, with any level (see splitRuns).
using RowSource = FunctionRef<int64_t(int64_t y, uint8_t* row, GreyRun* runs)>;
// The window is w / windowDivisor pixels; a pixel is dark below `percent`
// percent of the mean around it.
struct ThresholdRule {
  int64_t windowDivisor = 8;
  int percent = 95;
};
// A second rule with the same window, whose pixels the same sums give: they
// go into `pixels` (w x h bytes, dark 1 and light 0) beside the rule's own.
struct AlsoRule {
  ThresholdRule rule;
  uint8_t* pixels;
};
void thresholdRowsFrom(RecognizerState& q, RowSource source, const ThresholdRule& rule = {},
                       const AlsoRule* also = nullptr);
// The same binarisation, with each row's grey levels given by `source` just
// before the row is binarised, so that they need not be stored first.
template <class Source>
void thresholdRows(RecognizerState& q, Source&& source, const ThresholdRule& rule = {},
                   const AlsoRule* also = nullptr) {
  thresholdRowsFrom(q, RowSource(source), rule, also);
}
// A row of w bytes as runs for the binarisation, left to right: each run of
// 64 or more equal bytes whole, and the bytes between such runs in pieces of
// under 64 bytes (a piece's level is its first byte's), as the binarisation
// walks those pixel by pixel anyway.
int64_t splitRuns(const uint8_t* row, int64_t w, GreyRun* runs);
// threshold_image.cpp: an image's pixels, converted as recognize hands them to
// setPixel, binarised into the w x h buffer (bounds and bytes already checked);
// `inverted` takes 255 minus each level, for light symbols on dark ground.
void thresholdImage(RecognizerState& q, const Image& image, bool inverted = false,
                    const ThresholdRule& rule = {}, const AlsoRule* also = nullptr);
// A grey or RGBA image read as pure black against everything else, the fast
// first look.
void blackPixels(RecognizerState& q, const Image& image);
// block_threshold.cpp: a grey image binarised against the means of blocks
// of 8 x 8 pixels, the quick look at a photo; `inverted` for light symbols
// on dark ground.
void blockThreshold(RecognizerState& q, const Image& image, bool inverted = false);
// The mean grey level of a grey image's rows 0, 8, 16, ... (bytes already
// checked): enough to tell a dark picture from a light one.
int64_t sampledMeanLevel(const Image& image);

// region.cpp: adds a span to the region's pixel count and coordinate sums.
inline void areaCount(Region& region, int64_t y, int64_t left, int64_t right) {
  const int64_t n = right - left + 1;
  region.count += n;
  region.sumX += (left + right) * n / 2;
  region.sumY += y * n;
}

// region.cpp: the region code of a dark pixel, labelling it on first use; -1 if none.
int regionCode(RecognizerState& q, int64_t x, int64_t y);

// finder.cpp: 1:1:3:1:1 run test on binarised row y.
void finderScan(RecognizerState& q, int64_t y);
// capstone.cpp: checks the regions under a candidate pattern ending before x.
void testCapstone(RecognizerState& q, int64_t x, int64_t y, const std::array<int64_t, 5>& pb);

// corners.cpp: scratch record of the corner searches.
struct PolygonScore {
  Point ref;
  std::array<int64_t, 4> scores{};
  Point* corners = nullptr;
};
void findOneCorner(PolygonScore& psd, int64_t y, int64_t left, int64_t right);
void findOtherCorners(PolygonScore& psd, int64_t y, int64_t left, int64_t right);
void findRegionCorners(RecognizerState& q, int ring, Point ref, std::array<Point, 4>& corners);

// record_capstone.cpp
void recordCapstone(RecognizerState& q, int ring, int stone);

// perspective.cpp: the projective map from a w x h frame onto the image.
using Perspective = std::array<double, 8>;
void perspectiveSetup(Perspective& c, const std::array<Point, 4>& rect, double w, double h);
// The same onto corners between pixels: x0, y0, ..., x3, y3.
void perspectiveSetupExact(Perspective& c, const std::array<double, 8>& corners, double w, double h);
Point perspectiveMap(const Perspective& c, double u, double v);
// The same without rounding, for sampling between pixels.
void perspectiveMapExact(const Perspective& c, double u, double v, double& x, double& y);
void perspectiveUnmap(const Perspective& c, Point p, double& u, double& v);
void perspectiveUnmapExact(const Perspective& c, double x, double y, double& u, double& v);

// grouping.cpp: triples of capstones into grids.
struct Neighbour {
  int index = 0;
  double distance = 0;
};
struct NeighbourList {
  std::array<Neighbour, kMaxCapstones> items{};
  int count = 0;
};
// The free capstones lying roughly on capstone i's column line (first) or
// row line (second), each with its distance in i's modules.
void listNeighbours(const RecognizerState& q, int i, NeighbourList& first, NeighbourList& second);
void testGrouping(RecognizerState& q, int i);
void testNeighbours(RecognizerState& q, int i, const NeighbourList& first, const NeighbourList& second);
void recordQrGrid(RecognizerState& q, int k0, int k1, int k2);
// recordQrGrid in two steps: the grid with its timing scans and size (false,
// and no grid, when they fail), then the alignment search and the fit;
// without `jiggle` the map only meets the finders' and alignment corners.
bool startQrGrid(RecognizerState& q, int k0, int k1, int k2);
void fitQrGrid(RecognizerState& q, int grid, bool jiggle = true);
void rotateCapstone(Capstone& cap, Point h0, Point hd);
// candidate_triples.cpp: triples of capstones that may be one symbol's
// finders, for grouping that takes a capstone back from a grid that fails.
struct Triple {
  int k0 = 0;
  int k1 = 0;  // the corner
  int k2 = 0;
  double score = 0;  // how unlike the corner's two distances are: 0 alike, up to 2.5
  double span = 0;   // the two distances together, in the corner's modules
  // The likeliest first: distances most alike, then the smaller symbol, as
  // neighbouring copies of one code are farther apart than its own finders.
  // Distances alike to a hundredth are alike: the finders of copies tiled
  // at whole pixels are exactly as far apart each way, a code's own finders
  // only as exactly as their centers are found.
  bool operator<(const Triple& o) const {
    const auto alike = [](double s) { return static_cast<int>(s * 100); };
    return alike(score) != alike(o.score) ? alike(score) < alike(o.score) : span < o.span;
  }
};
// The best few pairs of every corner among the free capstones whose symbol
// would lie inside the picture, the likeliest triples first.
std::vector<Triple> candidateTriples(const RecognizerState& q);

// timing.cpp: grid size from the timing patterns.
int measureTimingPattern(RecognizerState& q, int grid);
// The grid size that the distances between the capstones suggest, in
// modules of the capstones' own size (17 + 4 k, or 0 when out of range).
int estimateGridSize(const RecognizerState& q, int grid);
int64_t timingScan(const RecognizerState& q, Point p0, Point p1);
bool lineIntersect(Point p0, Point p1, Point q0, Point q1, Point& r);

// alignment.cpp: the bottom-right alignment pattern.
void findAlignmentPattern(RecognizerState& q, int grid);
void findLeftMostToLine(PolygonScore& psd, int64_t y, int64_t left, int64_t right);

// fitness.cpp: the grid's map fitted to the fixed patterns.
int fitnessCell(const RecognizerState& q, int grid, int x, int y);
int fitnessRing(const RecognizerState& q, int grid, int cx, int cy, int radius);
int fitnessApat(const RecognizerState& q, int grid, int cx, int cy);
int fitnessCapstone(const RecognizerState& q, int grid, int x, int y);
int fitnessAll(const RecognizerState& q, int grid);
void jigglePerspective(RecognizerState& q, int grid);
// The map through the corners, then jiggled unless `jiggle` is false.
void setupQrPerspective(RecognizerState& q, int grid, bool jiggle = true);
// grid_refinement.cpp: the grid's map fitted again, by least squares, through
// the finder centers and the centers of every alignment pattern found near
// where the map puts them; false (map unchanged) with too few.
bool refineGrid(RecognizerState& q, int grid);

// extract.cpp: sampling a fitted grid.
int readCell(const RecognizerState& q, int grid, int x, int y);
void extract(const RecognizerState& q, int grid, QrCode& code);

// find_grids.cpp: binarise, scan every row, group every capstone.
void recognizeBuffer(RecognizerState& q);
// The same after thresholdRows has binarised the buffer.
void findGrids(RecognizerState& q);

// decode_grid.cpp: extract, then decode into a fresh record.
QrError decodeGrid(const RecognizerState& q, int grid, QrData& data);

}  // namespace morvath::qr

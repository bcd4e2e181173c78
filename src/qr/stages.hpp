#pragma once

#include <array>
#include <cstdint>

#include "qr/image.hpp"
#include "qr/recognizer.hpp"
#include "qr/types.hpp"

// The stages of recognition, each in its own file, working on one recognizer.
namespace morvath::qr {

// gray.cpp: 8-bit colour to 8-bit grey (linear-light luminance, gamma 2.2).
uint8_t toGrayLuminance(uint8_t r, uint8_t g, uint8_t b);

// threshold.cpp: adaptive binarisation of the grey buffer into 0 (light) / 1 (dark).
void threshold(recognizer& q);
// A stretch of equal grey levels within a row.
struct greyRun {
  int64_t start;
  int64_t length;
  uint8_t grey;
};
// Writes row y's grey levels into `row` (its bytes in the buffer) and the
// same levels as runs, left to right, into `runs` (room for w); returns how
// many runs.
using rowRuns = int64_t (*)(void* user, int64_t y, uint8_t* row, greyRun* runs);
// The same binarisation, with each row's grey levels given by `source` just
// before the row is binarised, so that they need not be stored first.
void thresholdRows(recognizer& q, rowRuns source, void* user);
// The runs of equal bytes in a row of w bytes.
int64_t splitRuns(const uint8_t* row, int64_t w, greyRun* runs);
// threshold_image.cpp: an image's pixels, converted as Recognize hands them to
// SetPixel, binarised into the w x h buffer (bounds and bytes already checked).
void thresholdImage(recognizer& q, const Image& image);

// floodfill.cpp: span fill of the 4-connected pixels equal to `from`,
// calling `func` once per filled span.
using spanFunc = void (*)(void* user, int64_t y, int64_t left, int64_t right);
void floodFillSeed(recognizer& q, int64_t x, int64_t y, uint8_t from, uint8_t to, spanFunc func, void* user,
                   int depth);
void areaCount(void* region, int64_t y, int64_t left, int64_t right);

// region.cpp: the region code of a dark pixel, labelling it on first use; -1 if none.
int regionCode(recognizer& q, int64_t x, int64_t y);

// finder.cpp: 1:1:3:1:1 run test on binarised row y.
void finderScan(recognizer& q, int64_t y);
// capstone.cpp: checks the regions under a candidate pattern ending before x.
void testCapstone(recognizer& q, int64_t x, int64_t y, const std::array<int64_t, 5>& pb);

// corners.cpp: scratch record of the corner searches.
struct polygonScoreData {
  point ref;
  std::array<int64_t, 4> scores{};
  point* corners = nullptr;
};
void findOneCorner(void* user, int64_t y, int64_t left, int64_t right);
void findOtherCorners(void* user, int64_t y, int64_t left, int64_t right);
void findRegionCorners(recognizer& q, int ring, point ref, std::array<point, 4>& corners);

// record_capstone.cpp
void recordCapstone(recognizer& q, int ring, int stone);

// perspective.cpp: the projective map from a w x h frame onto the image.
using perspective = std::array<double, 8>;
void perspectiveSetup(perspective& c, const std::array<point, 4>& rect, double w, double h);
point perspectiveMap(const perspective& c, double u, double v);
void perspectiveUnmap(const perspective& c, point p, double& u, double& v);

// grouping.cpp: triples of capstones into grids.
struct neighbour {
  int index = 0;
  double distance = 0;
};
struct neighbourList {
  std::array<neighbour, kMaxCapstones> items{};
  int count = 0;
};
void testGrouping(recognizer& q, int i);
void testNeighbours(recognizer& q, int i, const neighbourList& first, const neighbourList& second);
void recordQrGrid(recognizer& q, int k0, int k1, int k2);
void rotateCapstone(qrCapstone& cap, point h0, point hd);

// timing.cpp: grid size from the timing patterns.
int measureTimingPattern(recognizer& q, int grid);
int64_t timingScan(const recognizer& q, point p0, point p1);
bool lineIntersect(point p0, point p1, point q0, point q1, point& r);

// alignment.cpp: the bottom-right alignment pattern.
void findAlignmentPattern(recognizer& q, int grid);
void findLeftMostToLine(void* user, int64_t y, int64_t left, int64_t right);

// fitness.cpp: the grid's map fitted to the fixed patterns.
int fitnessCell(const recognizer& q, int grid, int x, int y);
int fitnessRing(const recognizer& q, int grid, int cx, int cy, int radius);
int fitnessApat(const recognizer& q, int grid, int cx, int cy);
int fitnessCapstone(const recognizer& q, int grid, int x, int y);
int fitnessAll(const recognizer& q, int grid);
void jigglePerspective(recognizer& q, int grid);
void setupQrPerspective(recognizer& q, int grid);

// extract.cpp: sampling a fitted grid.
int readCell(const recognizer& q, int grid, int x, int y);
void extract(const recognizer& q, int grid, qrCode& code);

// end.cpp: binarise, scan every row, group every capstone.
void recognize(recognizer& q);
// The same after thresholdRows has binarised the buffer.
void findGrids(recognizer& q);

// decode_grid.cpp: extract, then decode into a fresh record.
QrError decodeGrid(const recognizer& q, int grid, QRData& data);

// dump.cpp: the buffer as a PNG file in the working directory.
void dumpPixels(const recognizer& q);

}  // namespace morvath::qr

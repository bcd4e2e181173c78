#pragma once

#include <array>

#include "qr/grey_sampling.hpp"
#include "qr/recognizer.hpp"

namespace morvath::qr {

// Grid sizes whose timing patterns line up with the picture's grey levels
// when the grid is drawn between its three capstones, best first; for grids
// whose timing patterns could not be counted in the binarised pixels (small
// or blurred modules). Returns how many were found (at most sizes.size()).
// The largest grid size whose modules are at least a pixel wide between
// the grid's capstones (smaller modules cannot be read); at least 21.
int largestReadableSize(const RecognizerState& q, int grid);

// The share of timing modules that fit a size x size grid (about a half for
// a wrong size, which drifts out of phase along the patterns).
double timingFit(const RecognizerState& q, int grid, int size, GreySampler& grey);
int sizesFittingTiming(const RecognizerState& q, int grid, GreySampler& grey, std::array<int, 3>& sizes);

// The grid's bottom-right corner taken from its capstones alone, without an
// alignment pattern (which a covering window may hide); false if the edges
// do not meet.
bool alignFromCapstones(RecognizerState& q, int grid);
// The same corner as the one that completes the parallelogram of the
// capstones' outer corners: steadier than meeting edges when blur has
// tilted the capstones' sides a little.
void alignByParallelogram(RecognizerState& q, int grid);

}  // namespace morvath::qr

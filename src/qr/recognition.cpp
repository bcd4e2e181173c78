#include "qr/recognition.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <utility>

#include "qr/grey_sampling.hpp"
#include "qr/grid_size.hpp"
#include "qr/qr_code.hpp"
#include "qr/stages.hpp"

namespace morvath::qr {

namespace {

// Whether every pixel of the bounds lies inside the view's bytes.
bool coversBounds(const Image& image, int64_t w, int64_t h, int64_t bytesPerPixel) {
  if (image.stride < w * bytesPerPixel) return false;
  const auto needed = static_cast<uint64_t>((h - 1) * image.stride + w * bytesPerPixel);
  return image.pix.size() >= needed;
}

// A fitted grid read from the binarised pixels, and failing that from the
// picture's grey levels; with `sharpen` also under the map moved to where
// the modules read sharpest, which costs a few hundred readings.
// The grid's modules read from the picture's grey levels.
bool decodeFromGrey(RecognizerState& q, int grid, GreySampler& grey, QrData& data) {
  QrCode code;
  extractFromGrey(q, grid, grey, code);
  data = QrData{};
  return decode(code, data) == QrError::None;
}

bool decodeFitted(RecognizerState& q, int grid, GreySampler& grey, QrData& data, bool sharpen) {
  if (decodeGrid(q, grid, data) == QrError::None) return true;
  const auto fromGrey = [&] { return decodeFromGrey(q, grid, grey, data); };
  if (fromGrey()) return true;
  if (sharpen) {
    // The sharpened map serves the grey levels only: the refit below starts
    // from the map fitted to the binarised patterns it searches.
    const Perspective fitted = q.grids[grid].c;
    if (sharpenGrid(q, grid, grey) && fromGrey()) return true;
    q.grids[grid].c = fitted;
  }
  // Blur and perspective move the fitted map off the modules far from the
  // patterns it was fitted to: fit again through every alignment pattern.
  return refineGrid(q, grid) && (decodeGrid(q, grid, data) == QrError::None || fromGrey());
}

// Timing patterns of small or blurred modules can be miscounted: a grid that
// fails to decode is fitted again at the sizes whose timing patterns match
// the grey levels, then at the sizes its capstones' distances suggest; each
// new fit takes one of `refits`.
bool decodeAnySize(RecognizerState& q, int grid, GreySampler& grey, QrData& data, int& refits) {
  if (decodeFitted(q, grid, grey, data, false)) return true;
  const int counted = q.grids[grid].gridSize;
  const int largest = largestReadableSize(q, grid);
  std::array<int, 6> tried{counted};
  int triedCount = 1;
  const auto tryAt = [&](int size) {
    if (size < 21 || size > largest) return false;
    if (std::find(tried.begin(), tried.begin() + triedCount, size) != tried.begin() + triedCount)
      return false;
    if (triedCount < static_cast<int>(tried.size())) tried[static_cast<size_t>(triedCount++)] = size;
    if (refits <= 0) return false;
    --refits;
    // The map through the patterns' corners at the new size reads most
    // grids from the grey levels; the fit, a search over every cell, is
    // made only when it does not.
    q.grids[grid].gridSize = size;
    setupQrPerspective(q, grid, false);
    if (decodeFromGrey(q, grid, grey, data)) return true;
    jigglePerspective(q, grid);
    return decodeFitted(q, grid, grey, data, false);
  };
  std::array<int, 3> fitting{};
  const int fits = sizesFittingTiming(q, grid, grey, fitting);
  for (int i = 0; i < fits; ++i) {
    if (tryAt(fitting[static_cast<size_t>(i)])) return true;
  }
  // Each fit costs a search over every cell: sizes whose timing patterns
  // do not fit at all are not tried (noise and text make many such grids).
  const int estimate = estimateGridSize(q, grid);
  if (estimate != 0) {
    for (const int size : {estimate, estimate - 4, estimate + 4}) {
      if (size >= 21 && timingFit(q, grid, size, grey) >= 0.65 && tryAt(size)) return true;
    }
  }
  // A window over the symbol can hide the alignment pattern the map was
  // fitted to, or show a look-alike: fit to the capstones alone. Without
  // one the map met the capstones' edges already; blur tilts those, and the
  // corner completing their parallelogram is the other guess. This last fit
  // of the grid is also sharpened.
  if (refits <= 0) return false;
  if (q.grids[grid].alignRegion >= 0) {
    if (!alignFromCapstones(q, grid)) return false;
    q.grids[grid].alignRegion = -1;
  } else {
    alignByParallelogram(q, grid);
  }
  --refits;
  const int best = fits > 0 ? fitting[0] : counted;
  q.grids[grid].gridSize = best;
  setupQrPerspective(q, grid);
  return decodeFitted(q, grid, grey, data, true);
}

// Whether the grid's timing patterns, as the grey levels show them, fit
// some other size than the counted one and not that.
bool otherSizeFits(const RecognizerState& q, int grid, GreySampler& grey) {
  std::array<int, 3> fitting{};
  const int fits = sizesFittingTiming(q, grid, grey, fitting);
  const int counted = q.grids[grid].gridSize;
  return fits > 0 && std::find(fitting.begin(), fitting.begin() + fits, counted) == fitting.begin() + fits;
}

// Where a decoded symbol lies: its grid's map and size; and whether it was
// drawn crisply, as screens draw codes.
struct DecodedArea {
  Perspective c;
  int size;
  bool crisp;
};

// Whether the pixels along the grid's timing patterns are nearly all black
// or white, with hardly any levels between: a code a screen drew at whole
// pixels, not a scaled, blurred or photographed one. Grey and RGBA pixels
// are looked at as they are (a colour is between when any channel is), so
// that a screen's first look needs no colour conversion.
bool drawnCrisply(const RecognizerState& q, int grid, const Image& image, GreySampler& grey) {
  const Grid& g = q.grids[grid];
  const auto between = [](int level) { return level > 32 && level < 223; };
  int samples = 0;
  int mixed = 0;
  for (int i = 8; i < g.gridSize - 8; ++i) {
    for (const double f : {0.125, 0.375, 0.625, 0.875}) {
      for (const auto& [u, v] : {std::pair{i + f, 6.5}, std::pair{6.5, i + f}}) {
        double x = 0;
        double y = 0;
        perspectiveMapExact(g.c, u, v, x, y);
        const auto px = static_cast<int64_t>(std::floor(x));
        const auto py = static_cast<int64_t>(std::floor(y));
        if (!q.inside(px, py)) continue;
        ++samples;
        if (image.kind == ImageKind::Grey) {
          mixed += between(image.pix[static_cast<size_t>(py * image.stride + px)]) ? 1 : 0;
        } else if (image.kind == ImageKind::Rgba) {
          const uint8_t* p = image.pix.data() + py * image.stride + 4 * px;
          mixed += between(p[0]) || between(p[1]) || between(p[2]) ? 1 : 0;
        } else {
          mixed +=
              between(static_cast<int>(grey.at(static_cast<double>(px) + 0.5, static_cast<double>(py) + 0.5)))
                  ? 1
                  : 0;
        }
      }
    }
  }
  return mixed * 16 <= samples;
}

// Whether the point lies on a symbol already decoded (its quiet zone's
// inner half included): finders there are the symbol's own, or of a copy
// too close to be whole.
bool onDecoded(Point p, std::span<const DecodedArea> found) {
  for (const DecodedArea& a : found) {
    double u = 0;
    double v = 0;
    perspectiveUnmapExact(a.c, static_cast<double>(p.x), static_cast<double>(p.y), u, v);
    if (u > -2 && v > -2 && u < a.size + 2 && v < a.size + 2) return true;
  }
  return false;
}

// Whether the symbol that the triple's finders would make holds the middle
// of a symbol already decoded: codes do not overlap, and finders a tile
// apart frame a whole copy of the code between them.
bool framesDecoded(const RecognizerState& q, const Triple& t, std::span<const DecodedArea> found) {
  const Point c = q.capstones[t.k1].center;
  const auto along = [&](int k, double& x, double& y) {
    x = static_cast<double>(q.capstones[k].center.x) - static_cast<double>(c.x);
    y = static_cast<double>(q.capstones[k].center.y) - static_cast<double>(c.y);
  };
  double ax = 0, ay = 0, bx = 0, by = 0;
  along(t.k0, ax, ay);
  along(t.k2, bx, by);
  const double det = ax * by - ay * bx;
  if (det == 0) return false;
  for (const DecodedArea& a : found) {
    double x = 0;
    double y = 0;
    perspectiveMapExact(a.c, a.size / 2.0, a.size / 2.0, x, y);
    x -= static_cast<double>(c.x);
    y -= static_cast<double>(c.y);
    // p = s a + u b, both parts strictly between the finders' centers.
    const double s = (x * by - y * bx) / det;
    const double u = (ax * y - ay * x) / det;
    if (s > 0 && s < 1 && u > 0 && u < 1) return true;
  }
  return false;
}

// The decoded grid of which the triple's finders are a copy moved by whole
// pixels, as a tiled or repeated code shows it, or -1: the finders lie where
// the grid's lie moved by one offset, and the binarised pixels over the
// grid's symbol match those over the moved one. Decoding each copy again
// costs a fit for a payload already read.
int copiedGrid(const RecognizerState& q, const Triple& t) {
  const auto center = [&](int k) { return q.capstones[k].center; };
  const auto near = [](Point a, Point b, int64_t dx, int64_t dy) {
    return std::abs(a.x + dx - b.x) <= 1 && std::abs(a.y + dy - b.y) <= 1;
  };
  for (int g = 0; g < q.gridCount; ++g) {
    const Grid& grid = q.grids[g];
    const int64_t dx = center(t.k1).x - center(grid.caps[1]).x;
    const int64_t dy = center(t.k1).y - center(grid.caps[1]).y;
    const bool same =
        near(center(grid.caps[0]), center(t.k0), dx, dy) && near(center(grid.caps[2]), center(t.k2), dx, dy);
    const bool swapped =
        near(center(grid.caps[0]), center(t.k2), dx, dy) && near(center(grid.caps[2]), center(t.k0), dx, dy);
    if (!same && !swapped) continue;
    // The symbol's bounding box, and the same moved, inside the picture.
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (const auto& [u, v] : {std::pair{0, 0}, std::pair{grid.gridSize, 0}, std::pair{0, grid.gridSize},
                               std::pair{grid.gridSize, grid.gridSize}}) {
      double x = 0, y = 0;
      perspectiveMapExact(grid.c, u, v, x, y);
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
    const auto left = static_cast<int64_t>(std::floor(x0)), top = static_cast<int64_t>(std::floor(y0));
    const auto right = static_cast<int64_t>(std::ceil(x1)), bottom = static_cast<int64_t>(std::ceil(y1));
    if (!q.inside(left, top) || !q.inside(right, bottom) || !q.inside(left + dx, top + dy) ||
        !q.inside(right + dx, bottom + dy))
      continue;
    int64_t differ = 0;
    for (int64_t y = top; y <= bottom; ++y) {
      const uint8_t* a = q.pixels.data() + y * q.w;
      const uint8_t* b = q.pixels.data() + (y + dy) * q.w + dx;
      for (int64_t x = left; x <= right; ++x) differ += (a[x] != 0) != (b[x] != 0) ? 1 : 0;
    }
    if (differ * 50 <= (right - left + 1) * (bottom - top + 1)) return g;
  }
  return -1;
}

// Groups the capstones and decodes each group, the likeliest triples
// first. A capstone stays in a grid only when the grid decodes: finders of
// copies that the picture's edges cut, and of neighbouring copies, cannot
// keep a whole code's finders from their own group. Every failing grid
// costs a fit: as many may fail as the capstones make groups of three
// (noise and text make many capstones), and one more, as a stray capstone
// beside a symbol can make the first triple wrong. Copies of one code give
// one record. `blackOnly` when the pixels are the look at pure black.
void decodeGroups(RecognizerState& q, GreySampler& grey, std::vector<QrData>& codes,
                  std::vector<DecodedArea>& found, int& refits, bool blackOnly) {
  int failures = std::min(kMaxGrids, q.capstoneCount / 3 + 1);
  for (const Triple& t : candidateTriples(q)) {
    if (q.gridCount >= kMaxGrids || failures <= 0) return;
    const auto taken = [&](int k) {
      return q.capstones[k].grid >= 0 || onDecoded(q.capstones[k].center, found);
    };
    if (taken(t.k0) || taken(t.k1) || taken(t.k2) || framesDecoded(q, t, found)) continue;
    if (const int copied = copiedGrid(q, t); copied >= 0) {
      for (const int k : {t.k0, t.k1, t.k2}) q.capstones[k].grid = copied;
      continue;
    }
    const int grid = q.gridCount;
    if (!startQrGrid(q, t.k0, t.k1, t.k2)) continue;
    // Finders of neighbouring copies that meet across their quiet zones
    // make a small square with no timing pattern between its finders (each
    // scan meets only the far finder's ring): such a triple is given back
    // before its fit, costing no failure either, or a screen tiled with small
    // copies spends every failure on them. Finders of copies far apart
    // make a grid across other symbols, whose two timing scans count unlike
    // numbers of modules; a symbol's timing patterns are equally long. On a
    // screen such grids are all that is left once its code has decoded (fits
    // of a hundred modules, milliseconds each), and the picture reads well:
    // they are given back before any fit too.
    const int64_t hs = q.grids[grid].hscan;
    const int64_t vs = q.grids[grid].vscan;
    const bool unlike =
        !codes.empty() && found.front().crisp && hs > 0 && vs > 0 && 2 * std::min(hs, vs) < std::max(hs, vs);
    if ((hs <= 1 && vs <= 1) || unlike) {
      for (const int k : q.grids[grid].caps) q.capstones[k].grid = -1;
      --q.gridCount;
      continue;
    }
    // The map through the patterns' corners reads most sharp codes as it
    // is: the fit, a search over every cell, is made only when it does not.
    // The look at pure black shows a scaled or blurred code's dark modules
    // thinned to their cores, off which the map may sample: such a code is
    // read from the grey levels, and gets no refits there: its miscounted
    // timing patterns and thinned patterns make them fail where the
    // thresholded passes after it read the code at the first fit.
    fitQrGrid(q, grid, false);
    QrData data;
    bool read = false;
    const bool crispGrid = !blackOnly || drawnCrisply(q, grid, grey.image(), grey);
    if (crispGrid) {
      read = decodeGrid(q, grid, data) == QrError::None;
    } else {
      const auto fromGrey = [&] {
        QrCode code;
        extractFromGrey(q, grid, grey, code);
        data = QrData{};
        return decode(code, data) == QrError::None;
      };
      read = fromGrey();
      // Thinned modules break the timing patterns' count: the sizes whose
      // timing patterns the grey levels show are read too, each through
      // its patterns' corners, a few hundred readings with no fit.
      const int counted = q.grids[grid].gridSize;
      std::array<int, 3> fitting{};
      const int fits = read ? 0 : sizesFittingTiming(q, grid, grey, fitting);
      for (int i = 0; i < fits && !read; ++i) {
        if (fitting[static_cast<size_t>(i)] == counted) continue;
        q.grids[grid].gridSize = fitting[static_cast<size_t>(i)];
        fitQrGrid(q, grid, false);
        read = fromGrey();
      }
    }
    // The fitted map serves only the refits, which the look at pure black
    // keeps for codes drawn crisply.
    // A grid whose counted size the grey levels' timing patterns refuse,
    // where another size fits them, is fitted at that size by the refits:
    // a fit at the counted one, a search over every cell, would not read.
    if (!read && crispGrid && !otherSizeFits(q, grid, grey)) jigglePerspective(q, grid);
    // Once a code has decoded, the picture reads well: the refits, tens of
    // milliseconds on a large grid that is no symbol, are kept for
    // pictures where nothing has decoded yet, or whose first code was not
    // drawn crisply: a photo's second code may be blurred where the first
    // is not.
    int none = 0;
    const bool refit = codes.empty() || !found.front().crisp;
    if (read || (crispGrid && decodeAnySize(q, grid, grey, data, refit ? refits : none))) {
      found.push_back({q.grids[grid].c, q.grids[grid].gridSize, drawnCrisply(q, grid, grey.image(), grey)});
      const auto same = [&](const QrData& code) { return code.payload == data.payload; };
      if (std::none_of(codes.begin(), codes.end(), same)) codes.push_back(std::move(data));
      continue;
    }
    for (const int k : q.grids[grid].caps) q.capstones[k].grid = -1;
    --q.gridCount;
    --failures;
  }
}

// Whether a capstone lies on one already in the list (centers within half
// a finder's width).
bool overlaps(const Capstone& c, std::span<const Capstone> list) {
  // Centers of degenerate capstones lie far outside: differences in doubles.
  const auto gap = [](Point a, Point b) {
    return std::hypot(static_cast<double>(a.x) - static_cast<double>(b.x),
                      static_cast<double>(a.y) - static_cast<double>(b.y));
  };
  for (const Capstone& other : list) {
    if (gap(c.center, other.center) < gap(other.corners[0], other.corners[2]) / 2) return true;
  }
  return false;
}

// The pass's capstones that `seen` does not hold yet, added to it.
void keepNewCapstones(const RecognizerState& q, std::vector<Capstone>& seen) {
  for (int i = 0; i < q.capstoneCount && seen.size() < kMaxCapstones; ++i) {
    if (!overlaps(q.capstones[i], seen)) seen.push_back(q.capstones[i]);
  }
}

// Puts the capstones of `seen` that the state lacks into it, free of any
// grid; false when that adds none.
bool addCapstones(RecognizerState& q, std::span<const Capstone> seen) {
  const int before = q.capstoneCount;
  for (const Capstone& c : seen) {
    if (q.capstoneCount >= kMaxCapstones) break;
    if (overlaps(c, std::span<const Capstone>(q.capstones.data(), static_cast<size_t>(q.capstoneCount))))
      continue;
    Capstone& added = q.capstones[static_cast<size_t>(q.capstoneCount++)];
    added = c;
    added.grid = -1;
  }
  return q.capstoneCount > before;
}

// A picture whose pixels the record cannot reach holds no code to read.
bool readable(const Image& image, int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) return false;
  switch (image.kind) {
    case ImageKind::Grey:
      return coversBounds(image, w, h, 1);
    case ImageKind::Rgba:
      return coversBounds(image, w, h, 4);
    case ImageKind::Other:
      return static_cast<bool>(image.at);
  }
  return false;
}

// The merged grouping: the finders of every dark-on-light pass on the pixels
// of the pass whose threshold it repeats (kept by that pass when it ran).
template <class Decode>
void decodeMerged(RecognizerState& q, const Image& image, const ThresholdRule& rule, PixelBuffer pixels,
                  std::vector<Capstone>& seen, const Decode& decode) {
  q.startOver();
  q.regionCount = 2;
  if (pixels.size() == q.pixels.size()) {
    std::swap(q.pixels, pixels);
  } else {
    thresholdImage(q, image, false, rule);
  }
  for (int64_t y = 0; y < q.h; ++y) finderScan(q, y);
  keepNewCapstones(q, seen);
  if (addCapstones(q, seen)) decode(q);
}

}  // namespace

namespace {

// Below this mean level a picture is mostly dark ground.
constexpr int64_t kDarkPicture = 80;

// The stages work on the record directly: each row is converted as setPixel
// would have stored it and binarised at once, then the rows are scanned.
// Screens with a black code decode in the first pass, which reads grey
// and RGBA images as black against everything else, with no threshold. The
// grey levels, light symbols on dark ground and more local thresholds for
// dim and blurred pictures are tried only while a code may be missing.
// Windows narrow and wide at the mean: each suits other module sizes,
// blur and contrast. Blur narrows a finder's light ring below the mean of
// the dark modules around it; a narrow window a little under the mean
// keeps it open, and a middling window a little under it keeps the finders
// of a blurred code beside a sharp one. Before the running sums, grey
// photos get a quick look against the means of 8 x 8 blocks, dark on
// light and light on dark, a fifth of their cost, which reads most photos.
struct Pass {
  bool blackOnly;
  bool inverted;
  ThresholdRule rule;
  bool blocks = false;  // the quick look at a grey photo, by block means
};
constexpr Pass kPasses[] = {
    {true, false, {}},         {false, false, {}, true},  {false, true, {}, true},
    {false, false, {}},        {false, true, {}},         {false, false, {128, 100}},
    {false, false, {32, 100}}, {false, false, {64, 100}}, {false, false, {256, 100}},
    {false, false, {16, 95}},  {false, false, {8, 100}},  {false, false, {128, 90}},
    {false, true, {128, 100}},
};

// The passes in the order they are tried. A dark picture holds light symbols
// on dark ground, if any: its quick look takes them first. The look for dark
// symbols would label the whole ground as one region, a pass's cost for
// nothing when the other reads.
std::array<const Pass*, std::size(kPasses)> passOrder(const Image& image) {
  std::array<const Pass*, std::size(kPasses)> order{};
  for (size_t i = 0; i < order.size(); ++i) order[i] = &kPasses[i];
  if (image.kind == ImageKind::Grey && sampledMeanLevel(image) < kDarkPicture) std::swap(order[1], order[2]);
  return order;
}

// The next pass binarising dark on light with the same window as `pass`,
// or null.
const Pass* laterPassOfWindow(const Pass* pass) {
  const auto thresholded = [](const Pass& p) { return !p.blackOnly && !p.blocks && !p.inverted; };
  if (!thresholded(*pass)) return nullptr;
  for (const Pass* p = pass + 1; p != std::end(kPasses); ++p) {
    if (thresholded(*p) && p->rule.windowDivisor == pass->rule.windowDivisor) return p;
  }
  return nullptr;
}

}  // namespace

QrError recognize(const Image& image, std::vector<QrData>& codes) {
  codes.clear();
  const int64_t w = image.bounds.max.x - image.bounds.min.x;
  const int64_t h = image.bounds.max.y - image.bounds.min.y;
  if (!readable(image, w, h)) return QrError::NoQrCode;
  // Images through At are converted pixel by pixel anyway: they start with
  // the thresholds.
  const bool blackFirst = image.kind != ImageKind::Other;
  // Each refit searches over every cell of its grid: pictures full of
  // finder-like text or noise make many grids, and the refits they may take
  // in all are bounded.
  int refits = 48;
  std::vector<DecodedArea> found;
  const auto decodeAll = [&](RecognizerState& q, bool inverted, bool blackOnly) {
    GreySampler grey(image, inverted);
    decodeGroups(q, grey, codes, found, refits, blackOnly);
  };
  // Each code is found on its own merits. A screen draws its codes crisply,
  // and the pass that reads one reads them all. In other pictures a code
  // decoded by the first look at black leaves any blurred or grey one unseen,
  // and a pass that decoded goes on to the next while any finder it found
  // lies off the decoded symbols, as another code may need another
  // threshold.
  std::vector<Capstone> seen;
  // The finders every pass left free, until a decoded symbol covers them: a
  // pass that finds no finders of a code (an inverted one finds none of a
  // dark code) does not end the search for it.
  std::vector<Point> loose;
  const auto done = [&](const RecognizerState& q, const Pass& pass) {
    for (int i = 0; i < q.capstoneCount && loose.size() < 4 * kMaxCapstones; ++i) {
      if (q.capstones[i].grid < 0) loose.push_back(q.capstones[i].center);
    }
    if (codes.empty()) return false;
    if (found.front().crisp) return true;
    if (pass.blackOnly) return false;
    std::erase_if(loose, [&](Point p) { return onDecoded(p, found); });
    return loose.empty();
  };
  // The finders of the pass whose threshold the merged grouping repeats.
  const Pass& mergedRule = kPasses[std::size(kPasses) - 2];
  std::vector<Capstone> ownOfMerged;
  // The merged grouping binarises as its pass did: that pass's pixels are
  // kept before the finder scan labels them, for the grouping to start from.
  PixelBuffer pixelsOfMerged;
  // One state serves every pass in turn, on the same buffers.
  const auto state = std::make_unique<RecognizerState>(w, h);
  // Passes with one window binarise from the same running sums, the stage's
  // costliest part: the first of them classes the pixels for the later one
  // too, whose pixels wait here until it runs.
  std::array<PixelBuffer, std::size(kPasses)> ahead;
  for (const Pass* next : passOrder(image)) {
    const Pass& pass = *next;
    if (pass.blackOnly && !blackFirst) continue;
    if (pass.blocks && image.kind != ImageKind::Grey) continue;
    state->startOver();
    state->regionCount = 2;
    PixelBuffer& own = ahead[static_cast<size_t>(next - kPasses)];
    if (pass.blackOnly) {
      blackPixels(*state, image);
    } else if (pass.blocks) {
      blockThreshold(*state, image, pass.inverted);
    } else if (own.size() == state->pixels.size()) {
      std::swap(state->pixels, own);
    } else {
      const Pass* later = laterPassOfWindow(next);
      if (later == nullptr) {
        thresholdImage(*state, image, pass.inverted, pass.rule);
      } else {
        PixelBuffer& kept = ahead[static_cast<size_t>(later - kPasses)];
        kept = PixelBuffer(state->pixels.size());
        const AlsoRule also{later->rule, kept.data()};
        thresholdImage(*state, image, pass.inverted, pass.rule, &also);
      }
    }
    if (&pass == &mergedRule) {
      pixelsOfMerged = PixelBuffer(state->pixels.size());
      std::memcpy(pixelsOfMerged.data(), state->pixels.data(), state->pixels.size());
    }
    // A finder's stone is three modules tall: the running-sum passes scan
    // every other row, which crosses each stone of two rows or more, and
    // the row scan is a fifth of such a pass on text. The first look, the
    // quick looks and the narrowest window scan every row: they read the
    // smallest modules, whose stones their thresholds thin to one row.
    const bool everyRow = pass.blackOnly || pass.blocks || pass.rule.windowDivisor > 128;
    for (int64_t y = 0; y < state->h; y += everyRow ? 1 : 2) finderScan(*state, y);
    if (&pass == &mergedRule)
      ownOfMerged.assign(state->capstones.begin(), state->capstones.begin() + state->capstoneCount);
    if (pass.blocks) {
      // The quick look takes no refits from the passes that need them, and
      // lends its finders to no merged grouping: the passes after it work
      // as they would without it. It has one refit of its own: the timing
      // patterns of small modules are miscounted in it, and a fit at the
      // size the grey levels show costs less than the passes after it.
      int ownRefit = 1;
      GreySampler grey(image, pass.inverted);
      decodeGroups(*state, grey, codes, found, ownRefit, false);
    } else {
      decodeAll(*state, pass.inverted, pass.blackOnly);
    }
    if (done(*state, pass)) return QrError::None;
    if (!pass.inverted && !pass.blocks) keepNewCapstones(*state, seen);
  }
  // JPEG blocks and blur break each finder under some thresholds and not
  // others: the capstones of every dark-on-light pass are grouped together.
  // The grouping starts from the finders that its threshold found before,
  // and is made only when the other passes add some: pictures without a
  // code, whose passes find none at all, are spared one more pass.
  if (std::all_of(seen.begin(), seen.end(), [&](const Capstone& c) { return overlaps(c, ownOfMerged); }))
    return codes.empty() ? QrError::NoQrCode : QrError::None;
  decodeMerged(*state, image, mergedRule.rule, std::move(pixelsOfMerged), seen,
               [&](RecognizerState& q) { decodeAll(q, false, false); });
  return codes.empty() ? QrError::NoQrCode : QrError::None;
}

}  // namespace morvath::qr

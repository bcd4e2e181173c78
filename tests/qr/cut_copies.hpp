#pragma once

#include <random>

#include "corpus.hpp"

// Screens on which one whole code is shown together with copies cut by the
// screen's edges: a page scrolled part-way or a window half off the screen,
// and a picture of the code tiled over the root window.
namespace morvath::qr::testing {

// Picture `index` of the class: integer modules of 2 to 8 pixels on
// 1920x1080 and 2560x1440 screens, and tiled root windows of 800x600 and
// 1024x768. The payload is the whole code's; copies of other codes are cut
// too far to be read.
CorpusPicture cutCopiesPicture(int index, std::mt19937& rng);

}  // namespace morvath::qr::testing

#pragma once

#include <cstdint>

#include "qr/recognizer.hpp"

// A debugging aid kept out of the command-line tool, so that it needs no PNG library.
namespace morvath::qrscan {

// Writes a w x h recognizer's buffer as "<grids>_<w>x<h>-dump.png" in the
// working directory: light pixels white, dark ones grey level 1, pixels of
// labelled regions grey level 2. File errors are ignored.
void dumpPixels(const qr::Recognizer& recognizer, int64_t w, int64_t h);

}  // namespace morvath::qrscan

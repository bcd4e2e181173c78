#pragma once

#include <cstdint>

#include "qr/decoding.hpp"
#include "qr/types.hpp"

// From a sampled cell bitmap to a decoded QrData: format information, the
// zigzag data read, then error correction and the segments.
namespace morvath::qr {

// Fills version, eccLevel and mask, then dataType, payload and eci.
QrError decode(const QrCode& code, QrData& data);

enum class FormatCopy { First, Second };

// Reads and corrects one copy of the format information into EccLevel and
// Mask; leaves data unchanged on failure.
QrError readFormat(const QrCode& code, QrData& data, FormatCopy which);
bool formatSyndromes(uint16_t word, Poly& syndromes);
// Corrects up to three wrong bits of the (unmasked) 15-bit word in place.
QrError correctFormat(uint16_t& word);

// i is a row and j a column throughout.
int maskBit(int mask, int i, int j);
bool reservedCell(int version, int i, int j);
void readBit(const QrCode& code, const QrData& data, Datastream& ds, int i, int j);
void readData(const QrCode& code, const QrData& data, Datastream& ds);

}  // namespace morvath::qr

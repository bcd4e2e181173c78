#pragma once

#include <cstdint>

#include "qr/decoding.hpp"
#include "qr/types.hpp"

// From a sampled cell bitmap to a decoded QRData: format information, the
// zigzag data read, then error correction and the segments.
namespace morvath::qr {

// Fills Version, EccLevel and Mask, then DataType, Payload and Eci.
QrError decode(const qrCode& code, QRData& data);

enum class FormatCopy { First, Second };

// Reads and corrects one copy of the format information into EccLevel and
// Mask; leaves data unchanged on failure.
QrError readFormat(const qrCode& code, QRData& data, FormatCopy which);
bool formatSyndromes(uint16_t word, poly& syndromes);
// Corrects up to three wrong bits of the (unmasked) 15-bit word in place.
QrError correctFormat(uint16_t& word);

// i is a row and j a column throughout.
int maskBit(int mask, int i, int j);
bool reservedCell(int version, int i, int j);
void readBit(const qrCode& code, const QRData& data, datastream& ds, int i, int j);
void readData(const qrCode& code, const QRData& data, datastream& ds);

}  // namespace morvath::qr

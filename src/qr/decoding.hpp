#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qr/types.hpp"

// Field arithmetic, Reed-Solomon correction and segment decoding shared by
// the format information and the data codewords.
namespace morvath::qr {

// GF(2^m) by log/exp tables. exp[k] = alpha^k for k = 0..p (exp[p] = 1);
// log[v] is the exponent in 1..p (log[1] = p); log[0] = 0 is never a real
// logarithm. Only the first p + 1 entries are meaningful.
struct GaloisField {
  int p = 0;
  std::array<uint8_t, 256> log{};
  std::array<uint8_t, 256> exp{};
};

extern const GaloisField kGf16;   // x^4 + x + 1, for the format information
extern const GaloisField kGf256;  // x^8 + x^4 + x^3 + x^2 + 1, for the data codewords

inline constexpr int kPolyLen = 64;
// Coefficient i belongs to x^i; all zero beyond the degree.
using Poly = std::array<uint8_t, kPolyLen>;

// dst += factor * x^shift * src
void polyAdd(Poly& dst, const Poly& src, uint8_t factor, int shift, const GaloisField& gf);
uint8_t polyEval(const Poly& s, uint8_t x, const GaloisField& gf);
// Error locator polynomial for the first n syndromes.
Poly berlekampMassey(const Poly& s, int n, const GaloisField& gf);

// The working record of one decoding; lives on the stack of `decode`.
struct Datastream {
  std::array<uint8_t, kMaxPayload> raw{};   // codewords in symbol order
  int dataBits = 0;                         // bits in raw while reading, then bits in data
  int ptr = 0;                              // read position in data, in bits
  std::array<uint8_t, kMaxPayload> data{};  // corrected data codewords, block after block
};

// Splits raw into its blocks, corrects each and joins their data codewords.
QrError codestreamEcc(const QrData& data, Datastream& ds);
// Corrects one block of params.bs codewords in place.
QrError correctBlock(std::span<uint8_t> block, const RsParams& params);
bool blockSyndromes(std::span<const uint8_t> block, int bs, int npar, Poly& syndromes);

int bitsRemaining(const Datastream& ds);
int takeBits(Datastream& ds, int n);
// Decodes the segments of ds.data into payload, dataType and eci.
QrError decodePayload(QrData& data, Datastream& ds);

}  // namespace morvath::qr

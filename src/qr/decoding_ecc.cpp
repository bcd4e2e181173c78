/*
 * Undoes the interleaving of a symbol's codewords and repairs each block with Reed-Solomon
 * correction over GF(256). codestreamEcc gathers a block, data then parity, directly in ds.data,
 * and correctBlock patches it there. The next block is written from the end of this one's data,
 * over its parity, which leaves the data codewords joined.
 */
#include "qr/decoding.hpp"

namespace morvath::qr {
namespace {

// Error evaluator omega = (S(x) / x) * sigma(x) mod x^n.
void elocPoly(Poly& omega, const Poly& s, const Poly& sigma, int n) {
  const GaloisField& gf = kGf256;
  omega.fill(0);
  for (int i = 0; i < n; ++i) {
    if (sigma[i] == 0) continue;
    for (int j = 0; j + 1 < kPolyLen && i + j < n; ++j) {
      if (s[j + 1] == 0) continue;
      omega[i + j] ^= gf.exp[(gf.log[sigma[i]] + gf.log[s[j + 1]]) % gf.p];
    }
  }
}

}  // namespace

bool blockSyndromes(std::span<const uint8_t> block, int bs, int npar, Poly& syndromes) {
  const GaloisField& gf = kGf256;
  syndromes.fill(0);
  bool nonzero = false;
  for (int k = 0; k < npar; ++k) {
    uint8_t sum = 0;
    // e = k * j mod p, kept by steps rather than a division per codeword.
    for (int j = 0, e = 0; j < bs; ++j, e = e + k >= gf.p ? e + k - gf.p : e + k) {
      const uint8_t c = block[bs - 1 - j];
      if (c == 0) continue;
      // The log is at most 255 and e at most 254, so one subtraction of p brings the sum into
      // table range.
      const int t = gf.log[c] + e;
      sum ^= gf.exp[t >= gf.p ? t - gf.p : t];
    }
    syndromes[k] = sum;
    nonzero = nonzero || sum != 0;
  }
  return nonzero;
}

QrError correctBlock(std::span<uint8_t> block, const RsParams& params) {
  const GaloisField& gf = kGf256;
  const int npar = params.bs - params.dw;
  Poly s{};
  if (!blockSyndromes(block, params.bs, npar, s)) return QrError::None;

  const Poly sigma = berlekampMassey(s, npar, gf);
  Poly derivative{};
  // In characteristic 2 the even powers vanish from the derivative: 1 + ax + bx^2 + cx^3 becomes a
  // + cx^2.
  for (int i = 0; i + 1 < kPolyLen; i += 2) derivative[i] = sigma[i + 1];
  Poly omega{};
  elocPoly(omega, s, sigma, npar - 1);

  // A root of sigma at alpha^-i marks codeword i counted from the end.
  for (int i = 0; i < params.bs; ++i) {
    // For i = 0 this reads exp[p], which is 1 = alpha^0, so the last codeword needs no special
    // case.
    const uint8_t x = gf.exp[gf.p - i];
    if (polyEval(sigma, x, gf) != 0) continue;
    const uint8_t top = polyEval(omega, x, gf);
    const uint8_t bottom = polyEval(derivative, x, gf);
    block[params.bs - 1 - i] ^= gf.exp[(gf.log[top] - gf.log[bottom] + gf.p) % gf.p];
  }

  // Syndromes that are still nonzero after patching mean the result is not a codeword, so the
  // block is given up.
  if (blockSyndromes(block, params.bs, npar, s)) return QrError::DataEcc;
  return QrError::None;
}

QrError codestreamEcc(const QrData& data, Datastream& ds) {
  const VersionInfo& info = kVersionDb[data.version];
  const RsParams& sb = info.ecc[data.eccLevel];
  // Long blocks carry one more data codeword: 134 codewords with two short blocks of 33 leave (134
  // - 66) / 34 = 2 long ones.
  const int longBlocks = (info.dataBytes - sb.bs * sb.ns) / (sb.bs + 1);
  const int blocks = sb.ns + longBlocks;
  const int npar = sb.bs - sb.dw;
  const int eccStart = sb.dw * blocks + longBlocks;

  int out = 0;
  for (int i = 0; i < blocks; ++i) {
    const bool isLong = i >= sb.ns;
    const RsParams params{sb.bs + isLong, sb.dw + isLong, 1};
    uint8_t* dst = ds.data.data() + out;
    for (int r = 0; r < sb.dw; ++r) dst[r] = ds.raw[r * blocks + i];
    // The extra codewords of the long blocks follow all the full rows: with 4 blocks of 15 or 16
    // data codewords they sit at 60 and 61, and parity starts at 62.
    if (isLong) dst[sb.dw] = ds.raw[sb.dw * blocks + (i - sb.ns)];
    for (int r = 0; r < npar; ++r) dst[params.dw + r] = ds.raw[eccStart + r * blocks + i];

    const QrError err = correctBlock(std::span<uint8_t>(dst, params.bs), params);
    if (err != QrError::None) return err;
    out += params.dw;
  }
  ds.dataBits = out * 8;
  return QrError::None;
}

}  // namespace morvath::qr

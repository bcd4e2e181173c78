/*
 * Builds the log/exp tables at compile time and provides the polynomial arithmetic that error
 * correction rests on. Products are formed by adding logarithms modulo p, so zero operands, which
 * have no logarithm, are tested for and skipped first.
 */
#include "qr/decoding.hpp"

namespace morvath::qr {
namespace {

constexpr GaloisField makeField(int p, int generator) {
  GaloisField gf{};
  gf.p = p;
  int x = 1;
  for (int k = 0; k < p; ++k) {
    gf.exp[k] = static_cast<uint8_t>(x);
    gf.log[x] = static_cast<uint8_t>(k);
    x <<= 1;
    // Reduces by the generator on overflow: in GF(16), 8 doubles to 16, and 16 ^ 19 gives 3, that
    // is x + 1.
    if (x > p) x ^= generator;
  }
  gf.exp[p] = 1;
  // Replaces the 0 stored by the loop, so that among the logs only log[0] is 0.
  gf.log[1] = static_cast<uint8_t>(p);
  gf.log[0] = 0;
  return gf;
}

}  // namespace

constinit const GaloisField kGf16 = makeField(15, 0x13);
constinit const GaloisField kGf256 = makeField(255, 0x11D);

void polyAdd(Poly& dst, const Poly& src, uint8_t factor, int shift, const GaloisField& gf) {
  if (factor == 0) return;
  const int logFactor = gf.log[factor];
  for (int i = 0; i < kPolyLen; ++i) {
    const int target = i + shift;
    if (src[i] == 0 || target < 0 || target >= kPolyLen) continue;
    dst[target] ^= gf.exp[(gf.log[src[i]] + logFactor) % gf.p];
  }
}

uint8_t polyEval(const Poly& s, uint8_t x, const GaloisField& gf) {
  if (x == 0) return s[0];
  const int logX = gf.log[x];
  uint8_t sum = 0;
  for (int i = 0; i < kPolyLen; ++i) {
    if (s[i] != 0) sum ^= gf.exp[(gf.log[s[i]] + logX * i) % gf.p];
  }
  return sum;
}

Poly berlekampMassey(const Poly& s, int n, const GaloisField& gf) {
  Poly cur{};
  Poly prev{};
  cur[0] = 1;
  prev[0] = 1;
  int L = 0;
  int m = 1;
  uint8_t b = 1;
  for (int k = 0; k < n; ++k) {
    uint8_t d = s[k];
    for (int i = 1; i <= L; ++i) {
      if (cur[i] != 0 && s[k - i] != 0) d ^= gf.exp[(gf.log[cur[i]] + gf.log[s[k - i]]) % gf.p];
    }
    // This is d / b; adding p first keeps the exponent from going negative. The value is unused
    // when d is 0.
    const auto mult = gf.exp[(gf.p - gf.log[b] + gf.log[d]) % gf.p];
    if (d == 0) {
      ++m;
    } else if (2 * L <= k) {
      // polyAdd changes cur in place, so the old polynomial is copied first to become prev.
      const Poly before = cur;
      polyAdd(cur, prev, mult, m, gf);
      prev = before;
      L = k + 1 - L;
      b = d;
      m = 1;
    } else {
      polyAdd(cur, prev, mult, m, gf);
      ++m;
    }
  }
  return cur;
}

}  // namespace morvath::qr

/*
 * Puts one recognizer state behind the Recognizer interface. Begin resets the region table,
 * SetPixel stores the image, End runs recognition on it, and Count and Decode then read the grids
 * held in the same state.
 */
#include "qr/recognizer.hpp"
#include "qr/stages.hpp"

namespace morvath::qr {

namespace {

class recognizerObject final : public Recognizer {
 public:
  recognizerObject(int64_t w, int64_t h) : q_(w, h) {}
  void Begin() override {
    // Entries 0 and 1 stand for the light and unlabelled dark pixel classes.
    q_.regions[0] = qrRegion{};
    q_.regions[1] = qrRegion{};
    q_.regionCount = 2;
  }
  int Count() const override { return q_.gridCount; }
  QrError Decode(int i, QRData& data) const override { return decodeGrid(q_, i, data); }
  void Dump() const override { dumpPixels(q_); }
  void End() override { recognize(q_); }
  void SetPixel(int64_t x, int64_t y, uint8_t value) override { q_.at(x, y) = value; }

 private:
  recognizer q_;
};

}  // namespace

std::unique_ptr<Recognizer> NewRecognizer(int64_t w, int64_t h) {
  // Callers get null for an empty or negative size and have to test for it.
  if (w <= 0 || h <= 0) return nullptr;
  return std::make_unique<recognizerObject>(w, h);
}

}  // namespace morvath::qr

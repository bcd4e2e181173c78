/*
 * Keeps the state of one image behind the Recognizer interface. The pixel buffer is filled by
 * setPixel and then reworked in place by end, so count and decode have results only after that.
 */
#include "qr/recognizer.hpp"

#include "qr/stages.hpp"

namespace morvath::qr {

namespace {

class RecognizerObject final : public Recognizer {
 public:
  RecognizerObject(int64_t w, int64_t h) : q_(w, h) {}
  void begin() override {
    // Entries 0 and 1 stand for the light and unlabelled dark pixel classes.
    q_.regions[0] = Region{};
    q_.regions[1] = Region{};
    q_.regionCount = 2;
  }
  int count() const override { return q_.gridCount; }
  QrError decode(int i, QrData& data) const override { return decodeGrid(q_, i, data); }
  std::span<const uint8_t> pixels() const override { return {q_.pixels.data(), q_.pixels.size()}; }
  void end() override { recognizeBuffer(q_); }
  // The index is not range-checked, so x and y must lie inside the image.
  void setPixel(int64_t x, int64_t y, uint8_t value) override { q_.at(x, y) = value; }

 private:
  RecognizerState q_;
};

}  // namespace

std::unique_ptr<Recognizer> newRecognizer(int64_t w, int64_t h) {
  // Refused before the constructor turns width * height into an unsigned buffer size.
  if (w <= 0 || h <= 0) return nullptr;
  return std::make_unique<RecognizerObject>(w, h);
}

}  // namespace morvath::qr

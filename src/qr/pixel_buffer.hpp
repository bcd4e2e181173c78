#pragma once

#include <cstddef>
#include <cstdint>

// A byte buffer for whole images that starts all zero. Large ones are mapped
// on huge pages where the system offers them: a fresh screen-sized buffer on
// ordinary pages costs one page fault per 4 KiB when it is first written,
// which takes longer than recognizing the image.
namespace morvath::qr {

class PixelBuffer {
 public:
  PixelBuffer() = default;
  explicit PixelBuffer(size_t size);
  ~PixelBuffer();
  PixelBuffer(PixelBuffer&& other) noexcept;
  PixelBuffer& operator=(PixelBuffer&& other) noexcept;
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  uint8_t* begin() { return data_; }
  uint8_t* end() { return data_ + size_; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  uint8_t operator[](size_t i) const { return data_[i]; }

 private:
  void release();
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  void* mapping_ = nullptr;  // null when the bytes come from the heap
  size_t mappedLength_ = 0;
};

}  // namespace morvath::qr

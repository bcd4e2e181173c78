#include "qr/pixel_buffer.hpp"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace morvath::qr {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Below this a buffer stays on ordinary pages: a huge page would be mostly waste.
constexpr size_t kHugeFrom = kHugePage / 2;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // heap bytes, so that reads past the end are caught
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

PixelBuffer::PixelBuffer(size_t size) : size_(size) {
  if (size == 0) return;
  if (kSanitized || size < kHugeFrom) {
    data_ = new uint8_t[size]();
    return;
  }
  // Map a huge page more than needed, then give back the ends that keep the
  // rest from starting on a huge-page boundary.
  const size_t length = roundUp(size, kHugePage);
  void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<uint8_t*>(raw);
  auto* aligned = reinterpret_cast<uint8_t*>(roundUp(reinterpret_cast<uintptr_t>(start), kHugePage));
  if (aligned > start) munmap(start, static_cast<size_t>(aligned - start));
  const size_t tail = static_cast<size_t>(start + length + kHugePage - (aligned + length));
  if (tail > 0) munmap(aligned + length, tail);
  // Advice only: without huge pages the mapping works on ordinary ones.
  madvise(aligned, length, MADV_HUGEPAGE);
  data_ = aligned;
  mapping_ = aligned;
  mappedLength_ = length;
}

PixelBuffer::~PixelBuffer() { release(); }

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mappedLength_(std::exchange(other.mappedLength_, 0)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mappedLength_ = std::exchange(other.mappedLength_, 0);
  }
  return *this;
}

void PixelBuffer::release() {
  if (mapping_ != nullptr) {
    munmap(mapping_, mappedLength_);
  } else {
    delete[] data_;
  }
  data_ = nullptr;
  mapping_ = nullptr;
}

}  // namespace morvath::qr

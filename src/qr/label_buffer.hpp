#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace morvath::qr {

// One 32-bit region code per pixel, left as the allocation gave it: a code is
// read only where its pixel's class says it was written. Neither a fresh
// mapping nor a reused heap block is cleared in full: only the pages around
// labelled regions are ever touched, a few of a screen.
class LabelBuffer {
 public:
  LabelBuffer() = default;
  explicit LabelBuffer(size_t size) : data_(static_cast<int32_t*>(std::malloc(size * sizeof(int32_t)))) {
    if (!data_ && size > 0) throw std::bad_alloc();
  }
  explicit operator bool() const { return data_ != nullptr; }
  int32_t& operator[](size_t i) { return data_.get()[i]; }
  int32_t operator[](size_t i) const { return data_.get()[i]; }

 private:
  struct Free {
    void operator()(int32_t* p) const { std::free(p); }
  };
  std::unique_ptr<int32_t, Free> data_;
};

}  // namespace morvath::qr

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvath::cache {

// A whole file in memory, followed by the zeroed padding the JSON parser may
// read past the end. Large files are mapped rather than copied: the page cache
// already holds them, and fresh anonymous memory is what costs most when a
// listing of many thousand records is read.
class FileBuffer {
 public:
  FileBuffer() = default;
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;
  FileBuffer(FileBuffer&& other) noexcept;
  FileBuffer& operator=(FileBuffer&& other) noexcept;
  ~FileBuffer();

  // Reads the file at `path`; returns an error text, empty on success.
  std::string load(const std::string& path);

  std::string_view view() const { return {data_, size_}; }
  // Bytes readable after the end of view(); at least the parser's padding.
  std::size_t capacity() const { return capacity_; }

 private:
  void release() noexcept;

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  void* mapping_ = nullptr;
  std::size_t mappingSize_ = 0;
  std::string owned_;
};

}  // namespace morvath::cache

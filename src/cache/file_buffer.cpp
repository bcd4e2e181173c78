#include "cache/file_buffer.hpp"

#include <fcntl.h>
#include <simdjson.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/strprintf.hpp"
#include "core/unique_fd.hpp"

namespace morvath::cache {
namespace {

std::string failure(const char* op, const std::string& path, int error) {
  return strprintf("%s %s: %s", op, path.c_str(), std::strerror(error));
}

// Below this size copying is cheaper than setting up a mapping.
constexpr std::size_t kMapThreshold = 1 << 20;

}  // namespace

FileBuffer::FileBuffer(FileBuffer&& other) noexcept { *this = std::move(other); }

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept {
  if (this != &other) {
    release();
    owned_ = std::move(other.owned_);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mappingSize_ = std::exchange(other.mappingSize_, 0);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    data_ = mapping_ ? static_cast<char*>(mapping_) : owned_.data();
    other.data_ = nullptr;
  }
  return *this;
}

FileBuffer::~FileBuffer() { release(); }

void FileBuffer::release() noexcept {
  if (mapping_) ::munmap(mapping_, mappingSize_);
  mapping_ = nullptr;
  mappingSize_ = 0;
  owned_.clear();
  data_ = nullptr;
  size_ = capacity_ = 0;
}

std::string FileBuffer::load(const std::string& path) {
  release();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return failure("open", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return failure("stat", path, errno);

  const auto fileSize = static_cast<std::size_t>(info.st_size);
  if (S_ISREG(info.st_mode) && fileSize >= kMapThreshold) {
    // Reserve the file's pages plus a zeroed tail for the padding, then lay
    // the file over the front; whatever lies past the end reads as zeros.
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t total = (fileSize + simdjson::SIMDJSON_PADDING + page - 1) / page * page;
    void* area = ::mmap(nullptr, total, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return failure("read", path, errno);
    if (::mmap(area, fileSize, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd.get(), 0) == MAP_FAILED) {
      const int error = errno;
      ::munmap(area, total);
      return failure("read", path, error);
    }
    ::madvise(area, fileSize, MADV_WILLNEED);
    mapping_ = area;
    mappingSize_ = total;
    data_ = static_cast<char*>(area);
    size_ = fileSize;
    capacity_ = total - fileSize;
    return {};
  }

  // Small or special files: read whole, growing as needed.
  std::string content;
  content.resize(S_ISREG(info.st_mode) ? fileSize + 1 : 4096);
  std::size_t used = 0;
  for (;;) {
    if (used == content.size()) content.resize(content.size() * 2);
    const ssize_t got = ::read(fd.get(), content.data() + used, content.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failure("read", path, errno);
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  content.resize(used + simdjson::SIMDJSON_PADDING, '\0');
  owned_ = std::move(content);
  data_ = owned_.data();
  size_ = used;
  capacity_ = simdjson::SIMDJSON_PADDING;
  return {};
}

}  // namespace morvath::cache

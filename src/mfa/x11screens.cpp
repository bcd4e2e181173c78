#include "mfa/x11screens.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstddef>
#include <span>

#include "core/strprintf.hpp"

// Xlib last: its macros (None, Status, True, ...) would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xinerama.h>

namespace morvath::mfa {
namespace {

// Xlib reports protocol errors to a process-wide handler whose default ends the
// process; while a capture runs, errors are recorded here instead.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);
    code_ = 0;
    previous_ = XSetErrorHandler(&ErrorTrap::record);
  }
  ~ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // The first error since the trap was set or last cleared, after a round trip; 0 if none.
  int sync() {
    XSync(display_, False);
    return code_;
  }
  void clear() { code_ = 0; }
  std::string text(int code) const {
    char buffer[256] = {};
    XGetErrorText(display_, code, buffer, sizeof buffer);
    return buffer;
  }

 private:
  static int record(Display*, XErrorEvent* event) {
    if (code_ == 0) code_ = event->error_code;
    return 0;
  }
  static inline int code_ = 0;
  Display* display_;
  XErrorHandler previous_;
};

struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

// A private System V segment, mapped into this process while the object lives.
// It is marked for removal as soon as the server has attached it, so that it
// cannot outlive both processes.
class ShmSegment {
 public:
  explicit ShmSegment(size_t size) {
    id_ = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id_ < 0) return;
    void* at = shmat(id_, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
      markForRemoval();
      return;
    }
    address_ = static_cast<char*>(at);
  }
  ~ShmSegment() {
    markForRemoval();
    if (address_ != nullptr) shmdt(address_);
  }
  ShmSegment(const ShmSegment&) = delete;
  ShmSegment& operator=(const ShmSegment&) = delete;

  bool ok() const { return address_ != nullptr; }
  int id() const { return id_; }
  char* address() const { return address_; }
  void markForRemoval() {
    if (id_ >= 0) shmctl(id_, IPC_RMID, nullptr);
    id_ = -1;
  }

 private:
  int id_ = -1;
  char* address_ = nullptr;
};

// The server's mapping of a segment; undone before the segment goes.
class ShmAttachment {
 public:
  ShmAttachment(Display* display, XShmSegmentInfo* info) : display_(display), info_(info) {}
  ~ShmAttachment() {
    XShmDetach(display_, info_);
    XSync(display_, False);
  }
  ShmAttachment(const ShmAttachment&) = delete;
  ShmAttachment& operator=(const ShmAttachment&) = delete;

 private:
  Display* display_;
  XShmSegmentInfo* info_;
};

}  // namespace

// Members are destroyed in reverse order: the image, then the server's
// attachment, then this process's mapping.
struct ServerImage::Parts {
  XShmSegmentInfo info{};
  std::unique_ptr<ShmSegment> segment;
  std::unique_ptr<ShmAttachment> attachment;
  std::unique_ptr<XImage, ImageDestroyer> image;
  PixelFormat format;
};

ServerImage::ServerImage() = default;
ServerImage::ServerImage(ServerImage&&) noexcept = default;
ServerImage& ServerImage::operator=(ServerImage&&) noexcept = default;
ServerImage::~ServerImage() = default;

PixelRows ServerImage::rows() const {
  if (!parts_ || !parts_->image) return {};
  const XImage& im = *parts_->image;
  const auto size = static_cast<size_t>(im.bytes_per_line) * im.height;
  return {std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(im.data), size), im.bytes_per_line,
          im.width, im.height, parts_->format};
}

bool ServerImage::sharedMemory() const { return parts_ && parts_->segment != nullptr; }

void X11Screens::DisplayCloser::operator()(_XDisplay* d) const { XCloseDisplay(d); }

X11Screens::X11Screens() {
  display_.reset(XOpenDisplay(nullptr));
  if (!display_) return;
  Display* d = display_.get();
  int eventBase = 0;
  int errorBase = 0;
  if (XineramaQueryExtension(d, &eventBase, &errorBase) && XineramaIsActive(d)) {
    int count = 0;
    XineramaScreenInfo* screens = XineramaQueryScreens(d, &count);
    for (int i = 0; i < count; ++i) {
      const XineramaScreenInfo& s = screens[i];
      heads_.push_back({s.x_org, s.y_org, s.x_org + s.width, s.y_org + s.height});
    }
    if (screens != nullptr) XFree(screens);
  }
  if (heads_.empty()) {
    const int screen = DefaultScreen(d);
    heads_.push_back({0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)});
  }
}

X11Screens::~X11Screens() = default;

int X11Screens::displayCount() const { return static_cast<int>(heads_.size()); }

Bounds X11Screens::displayBounds(int index) const { return heads_.at(index); }

ServerImageResult X11Screens::capture(const Bounds& rect) {
  if (!display_) return {{}, "no X display"};
  Display* d = display_.get();
  const int screen = DefaultScreen(d);
  const Bounds root{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
  if (rect.width() <= 0 || rect.height() <= 0 || rect.minX < root.minX || rect.minY < root.minY ||
      rect.maxX > root.maxX || rect.maxY > root.maxY)
    return {{},
            strprintf("capture rectangle %dx%d+%d+%d lies outside the screen", rect.width(), rect.height(),
                      rect.minX, rect.minY)};

  Visual* visual = DefaultVisual(d, screen);
  if (visual->c_class != TrueColor) return {{}, "screen capture needs a TrueColor visual"};
  auto parts = std::make_unique<ServerImage::Parts>();
  parts->format.redMask = static_cast<uint32_t>(visual->red_mask);
  parts->format.greenMask = static_cast<uint32_t>(visual->green_mask);
  parts->format.blueMask = static_cast<uint32_t>(visual->blue_mask);

  const Window rootWindow = RootWindow(d, screen);
  const unsigned width = static_cast<unsigned>(rect.width());
  const unsigned height = static_cast<unsigned>(rect.height());
  ErrorTrap trap(d);

  // Shared memory saves copying the pixels through the socket; it fails for a
  // server on another machine, and then the plain request is used.
  if (trySharedMemory_ && XShmQueryExtension(d)) {
    XImage* image =
        XShmCreateImage(d, visual, DefaultDepth(d, screen), ZPixmap, nullptr, &parts->info, width, height);
    if (image != nullptr) {
      parts->image.reset(image);
      auto segment = std::make_unique<ShmSegment>(static_cast<size_t>(image->bytes_per_line) * height);
      if (segment->ok()) {
        parts->info.shmid = segment->id();
        parts->info.shmaddr = image->data = segment->address();
        parts->info.readOnly = False;
        trap.clear();
        if (XShmAttach(d, &parts->info) && trap.sync() == 0) {
          parts->segment = std::move(segment);
          parts->attachment = std::make_unique<ShmAttachment>(d, &parts->info);
          parts->segment->markForRemoval();
          if (XShmGetImage(d, rootWindow, image, rect.minX, rect.minY, AllPlanes) && trap.sync() == 0) {
            parts->format.bitsPerPixel = image->bits_per_pixel;
            parts->format.msbFirst = image->byte_order == MSBFirst;
            ServerImage result;
            result.parts_ = std::move(parts);
            return {std::move(result), {}};
          }
        }
      }
    }
    const PixelFormat format = parts->format;
    parts = std::make_unique<ServerImage::Parts>();
    parts->format = format;
  }

  trap.clear();
  XImage* image = XGetImage(d, rootWindow, rect.minX, rect.minY, width, height, AllPlanes, ZPixmap);
  const int code = trap.sync();
  if (image == nullptr || code != 0) {
    if (image != nullptr) XDestroyImage(image);
    return {{}, strprintf("screen capture failed: %s", code != 0 ? trap.text(code).c_str() : "no image")};
  }
  parts->image.reset(image);
  parts->format.bitsPerPixel = image->bits_per_pixel;
  parts->format.msbFirst = image->byte_order == MSBFirst;
  ServerImage result;
  result.parts_ = std::move(parts);
  return {std::move(result), {}};
}

GreyImageResult X11Screens::captureGrey(const Bounds& rect) {
  ServerImageResult captured = capture(rect);
  if (!captured.error.empty()) return {{}, std::move(captured.error)};
  const PixelRows rows = captured.image.rows();
  if (std::string why = checkPixelFormat(rows.format); !why.empty()) return {{}, std::move(why)};
  return {toGrey(rows), {}};
}

}  // namespace morvath::mfa

/*
 * Copies rectangles of the X root window into memory, as server pixels or as grey. The constructor
 * opens the connection and lists the heads; a capture then checks its rectangle, sets an ErrorTrap
 * and tries a shared memory segment, falling back to XGetImage over the connection when a step of
 * that fails. Pixels travel as ServerImage::Parts, which owns the image together with its segment
 * and attachment, and rowsOf presents them to the grey converter. Xlib errors arrive
 * asynchronously, so a request's outcome is known only after trap.sync().
 */
#include "mfa/x11screens.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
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
    // Errors of earlier requests must reach the previous handler before this one takes over.
    XSync(display_, False);
    code_ = 0;
    previous_ = XSetErrorHandler(&ErrorTrap::record);
  }
  ~ErrorTrap() {
    // Flushes out errors of requests made under the trap while record is still installed;
    // otherwise they would reach the previous handler.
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
    // Keeps the first error until clear(), so follow-up errors do not hide the cause.
    if (code_ == 0) code_ = event->error_code;
    return 0;
  }
  // Static because Xlib passes the handler no user pointer. Two traps alive at once would share
  // this value.
  static inline int code_ = 0;
  Display* display_;
  XErrorHandler previous_;
};

struct ImageDestroyer {
  // XDestroyImage is a macro, so unique_ptr needs this wrapper to call it.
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
    // shmat reports failure as -1, not null. address_ then stays null, which is what ok() tests.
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
  // Can be called repeatedly: the id is dropped after the first call, so the destructor's call
  // does nothing after an early removal. id() returns -1 from then on, so it must be read before.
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
    // The detach is only queued by Xlib; the round trip makes sure the server has handled it
    // before the segment is unmapped here.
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
  // The shared image and the attachment both keep a pointer to this field, so it must not move.
  // Parts therefore lives on the heap, and moving a ServerImage moves only the pointer to it.
  XShmSegmentInfo info{};
  std::unique_ptr<ShmSegment> segment;
  std::unique_ptr<ShmAttachment> attachment;
  std::unique_ptr<XImage, ImageDestroyer> image;
  PixelFormat format;
};

// The special members are defined here because unique_ptr can delete Parts only where the type is
// complete.
ServerImage::ServerImage() = default;
ServerImage::ServerImage(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
ServerImage::ServerImage(ServerImage&&) noexcept = default;
ServerImage& ServerImage::operator=(ServerImage&&) noexcept = default;
ServerImage::~ServerImage() = default;

namespace {

PixelRows rowsOf(const ServerImage::Parts& parts) {
  const XImage& im = *parts.image;
  // Uses the image's present height, which captureGrey lowers for a short last strip. Rows are
  // bytes_per_line apart, which may include padding beyond the visible pixels.
  const auto size = static_cast<size_t>(im.bytes_per_line) * im.height;
  return {std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(im.data), size), im.bytes_per_line,
          im.width, im.height, parts.format};
}

// What a capture reads from: the default screen's root window, which spans
// every head when Xinerama is active.
struct Source {
  Display* display;
  Window root;
  Visual* visual;
  int depth;
  Bounds bounds;
};

Source sourceOf(Display* d) {
  const int screen = DefaultScreen(d);
  return {d,
          RootWindow(d, screen),
          DefaultVisual(d, screen),
          DefaultDepth(d, screen),
          {0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)}};
}

// Returns the reason for refusal, or an empty string when the capture can go ahead. Maxima are
// exclusive: on a 1920 pixel wide screen maxX 1920 passes and 1921 does not.
std::string checkSource(const Source& s, const Bounds& rect) {
  if (rect.width() <= 0 || rect.height() <= 0 || rect.minX < s.bounds.minX || rect.minY < s.bounds.minY ||
      rect.maxX > s.bounds.maxX || rect.maxY > s.bounds.maxY)
    return strprintf("capture rectangle %dx%d+%d+%d lies outside the screen", rect.width(), rect.height(),
                     rect.minX, rect.minY);
  // With TrueColor the visual's masks pick the colours straight out of a pixel; other classes
  // would need a colormap or different handling.
  if (s.visual->c_class != TrueColor) return "screen capture needs a TrueColor visual";
  return {};
}

// Reads the layout from parts.image, which must already be set; the colour masks come from the
// visual.
void setFormat(ServerImage::Parts& parts, const Source& s) {
  parts.format = {parts.image->bits_per_pixel, parts.image->byte_order == MSBFirst,
                  static_cast<uint32_t>(s.visual->red_mask), static_cast<uint32_t>(s.visual->green_mask),
                  static_cast<uint32_t>(s.visual->blue_mask)};
}

// A width x height image in a segment shared with the server; null when the
// server cannot share memory with us (another machine, no extension).
std::unique_ptr<ServerImage::Parts> sharedImage(const Source& s, int width, int height, ErrorTrap& trap) {
  if (!XShmQueryExtension(s.display)) return nullptr;
  auto parts = std::make_unique<ServerImage::Parts>();
  // Created without pixel memory first, because Xlib chooses bytes_per_line and the segment's size
  // depends on it.
  XImage* image = XShmCreateImage(s.display, s.visual, s.depth, ZPixmap, nullptr, &parts->info,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (image == nullptr) return nullptr;
  parts->image.reset(image);
  auto segment = std::make_unique<ShmSegment>(static_cast<size_t>(image->bytes_per_line) * height);
  if (!segment->ok()) return nullptr;
  parts->info.shmid = segment->id();
  parts->info.shmaddr = image->data = segment->address();
  parts->info.readOnly = False;
  trap.clear();
  // A true return means only that the request was sent. A server that cannot map the segment
  // answers with a protocol error, which the round trip brings in.
  if (!XShmAttach(s.display, &parts->info) || trap.sync() != 0) return nullptr;
  parts->segment = std::move(segment);
  // Made only after the attach is confirmed, so the early returns above never send a detach for a
  // segment the server does not hold.
  parts->attachment = std::make_unique<ShmAttachment>(s.display, &parts->info);
  parts->segment->markForRemoval();
  setFormat(*parts, s);
  return parts;
}

// Fills the shared image from the root window at (x, y), as many rows as the image has now.
bool fetchShared(const Source& s, ServerImage::Parts& parts, int x, int y, ErrorTrap& trap) {
  trap.clear();
  return XShmGetImage(s.display, s.root, parts.image.get(), x, y, AllPlanes) && trap.sync() == 0;
}

// The rectangle copied through the connection.
Result<std::unique_ptr<ServerImage::Parts>> copiedImage(const Source& s, const Bounds& rect,
                                                        ErrorTrap& trap) {
  trap.clear();
  XImage* image = XGetImage(s.display, s.root, rect.minX, rect.minY, static_cast<unsigned>(rect.width()),
                            static_cast<unsigned>(rect.height()), AllPlanes, ZPixmap);
  const int code = trap.sync();
  // A protocol error counts as failure even if an image came back; that image is then freed here,
  // as nothing owns it yet.
  if (image == nullptr || code != 0) {
    if (image != nullptr) XDestroyImage(image);
    return errorOf(Error::Kind::System,
                   strprintf("screen capture failed: %s", code != 0 ? trap.text(code).c_str() : "no image"));
  }
  auto parts = std::make_unique<ServerImage::Parts>();
  parts->image.reset(image);
  setFormat(*parts, s);
  return parts;
}

// The target size of one strip, 2 MiB. A row of 1920 pixels at 4 bytes takes 7680 bytes, so a
// strip has 273 rows, and a height of 1080 is fetched as 273, 273, 273 and 261.
constexpr size_t kStripBytes = size_t{2} << 20;

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

PixelRows ServerImage::rows() const {
  if (!parts_ || !parts_->image) return {};
  return rowsOf(*parts_);
}

// Only sharedImage sets a segment; copied images have none.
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
      // Origin plus size gives the exclusive maximum: a 1280x1024 head at x 1920, y 0 becomes
      // 1920, 0, 3200, 1024.
      heads_.push_back({s.x_org, s.y_org, s.x_org + s.width, s.y_org + s.height});
    }
    if (screens != nullptr) XFree(screens);
  }
  // Also covers an active Xinerama that lists no heads, so an open connection has at least one
  // display.
  if (heads_.empty()) {
    const int screen = DefaultScreen(d);
    heads_.push_back({0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)});
  }
}

X11Screens::~X11Screens() = default;

int X11Screens::displayCount() const { return static_cast<int>(heads_.size()); }

// An index out of range throws std::out_of_range.
Bounds X11Screens::displayBounds(int index) const { return heads_.at(index); }

// A result in shared memory keeps the display pointer for its later detach, so it must be
// destroyed before this X11Screens closes the connection.
Result<ServerImage> X11Screens::capture(const Bounds& rect) {
  if (!display_) return errorOf(Error::Kind::System, "no X display");
  const Source source = sourceOf(display_.get());
  if (std::string why = checkSource(source, rect); !why.empty())
    return errorOf(Error::Kind::System, std::move(why));
  ErrorTrap trap(source.display);
  if (trySharedMemory_) {
    auto parts = sharedImage(source, rect.width(), rect.height(), trap);
    if (parts && fetchShared(source, *parts, rect.minX, rect.minY, trap))
      return ServerImage(std::move(parts));
  }
  auto copied = copiedImage(source, rect, trap);
  if (!copied) return copied.error();
  return ServerImage(std::move(copied).value());
}

Result<GreyImage> X11Screens::captureGrey(const Bounds& rect, CaptureTimes* times) {
  using Clock = std::chrono::steady_clock;
  CaptureTimes spent;
  if (times == nullptr) times = &spent;
  if (!display_) return errorOf(Error::Kind::System, "no X display");
  const Source source = sourceOf(display_.get());
  if (std::string why = checkSource(source, rect); !why.empty())
    return errorOf(Error::Kind::System, std::move(why));
  const int width = rect.width();
  const int height = rect.height();
  // Declared before the parts, so it is destroyed after them and still catches errors raised by
  // the detach.
  ErrorTrap trap(source.display);

  if (trySharedMemory_) {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // At least one row, however wide the rectangle, and no more than its height. checkSource has
    // ensured a height of 1 or more, which clamp needs for its bounds to be in order.
    const int stripRows = static_cast<int>(std::clamp<size_t>(kStripBytes / rowBytes, 1, height));
    auto start = Clock::now();
    auto parts = sharedImage(source, width, stripRows, trap);
    // An unsupported format is not reported here; it falls through to the copying path, whose own
    // check returns the reason.
    if (parts && checkPixelFormat(parts->format).empty()) {
      const GreyConverter converter(parts->format);
      GreyImage grey{width, height, qr::PixelBuffer(static_cast<size_t>(width) * height)};
      bool fetched = true;
      for (int y = 0; y < height && fetched; y += stripRows) {
        // The last strip may be shorter; the segment stays the same.
        parts->image->height = std::min(stripRows, height - y);
        // A strip that fails ends the loop, and the partly filled grey image is dropped; the whole
        // rectangle is then copied afresh.
        fetched = fetchShared(source, *parts, rect.minX, rect.minY + y, trap);
        // The first lap also includes creating and attaching the segment, since the clock started
        // before sharedImage.
        times->fetchMs += msSince(start);
        start = Clock::now();
        // Grey rows are packed at one byte per pixel, so the strip starting at row 273 of a 1920
        // wide image lands at byte 524160.
        if (fetched) converter.convert(rowsOf(*parts), grey.pixels.data() + static_cast<size_t>(y) * width);
        times->convertMs += msSince(start);
        start = Clock::now();
      }
      if (fetched) return grey;
    }
  }

  auto start = Clock::now();
  auto copied = copiedImage(source, rect, trap);
  // Adds to whatever an abandoned shared attempt has already recorded.
  times->fetchMs += msSince(start);
  if (!copied) return copied.error();
  const auto parts = std::move(copied).value();
  if (std::string why = checkPixelFormat(parts->format); !why.empty())
    return errorOf(Error::Kind::System, std::move(why));
  start = Clock::now();
  GreyImage grey = toGrey(rowsOf(*parts));
  times->convertMs += msSince(start);
  return grey;
}

}  // namespace morvath::mfa

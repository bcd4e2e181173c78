#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "mfa/grey.hpp"

// Xlib types, kept out of the callers' sight.
struct _XDisplay;
struct _XImage;

namespace morvath::mfa {

// A rectangle of the virtual screen: min inclusive, max exclusive.
struct Bounds {
  int minX = 0;
  int minY = 0;
  int maxX = 0;
  int maxY = 0;
  int width() const { return maxX - minX; }
  int height() const { return maxY - minY; }
  bool operator==(const Bounds&) const = default;
};

// The pixels of one captured rectangle as the X server delivered them.
class ServerImage {
 public:
  ServerImage();
  ServerImage(ServerImage&&) noexcept;
  ServerImage& operator=(ServerImage&&) noexcept;
  ~ServerImage();

  PixelRows rows() const;
  bool sharedMemory() const;

  struct Parts;  // Xlib resources, opaque here
  explicit ServerImage(std::unique_ptr<Parts> parts);

 private:
  std::unique_ptr<Parts> parts_;
};

// Where the time of grey captures went, summed over calls (for measurements).
struct CaptureTimes {
  double fetchMs = 0;    // the server filling our memory
  double convertMs = 0;  // turning it into grey
};

// The active displays of the X server named by DISPLAY, over one connection that
// is opened when this object is made and closed with it. Displays are the
// Xinerama heads, or the one root window when Xinerama is not active.
class X11Screens {
 public:
  X11Screens();
  ~X11Screens();
  X11Screens(const X11Screens&) = delete;
  X11Screens& operator=(const X11Screens&) = delete;

  // 0 when no X server could be reached.
  int displayCount() const;
  // Index from 0 to displayCount() - 1.
  Bounds displayBounds(int index) const;
  // The rectangle of the root window, through shared memory where the server offers it.
  Result<ServerImage> capture(const Bounds& rect);
  // The rectangle in grey. Through shared memory it is fetched in strips of a
  // few megabytes, each converted as soon as it arrives: the one small segment
  // is reused, so that neither process touches the whole capture's worth of
  // fresh pages, and the pixels are still in the cache when they are read.
  Result<GreyImage> captureGrey(const Bounds& rect, CaptureTimes* times = nullptr);

  // Off: always copy the pixels over the connection (for comparing both paths).
  void useSharedMemory(bool on) { trySharedMemory_ = on; }

 private:
  struct DisplayCloser {
    void operator()(_XDisplay* d) const;
  };
  std::unique_ptr<_XDisplay, DisplayCloser> display_;
  std::vector<Bounds> heads_;
  bool trySharedMemory_ = true;
};

}  // namespace morvath::mfa

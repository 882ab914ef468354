#include "platform/x11/pixel_reader.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/x11/error_trap.hpp"

namespace quelbo::platform::x11 {
namespace {

struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using Image = std::unique_ptr<XImage, ImageDeleter>;

// Position and width of a colour mask's bits.
struct Channel {
  int shift = 0;
  unsigned long max = 0;
  explicit Channel(unsigned long mask) : shift(mask ? std::countr_zero(mask) : 0), max(mask >> shift) {}
  std::uint8_t level(unsigned long pixel, unsigned long mask) const {
    const unsigned long value = (pixel & mask) >> shift;
    return max == 255 ? std::uint8_t(value) : std::uint8_t(max ? value * 255 / max : 0);
  }
};

// Copies the image into `out` at (left, top), as RGBA with alpha 255. The colour masks
// come from the visual: an image of a pixmap has none of its own.
void convert(const XImage& image, const Visual& visual, ScreenPixels& out, int left, int top) {
  const Channel red(visual.red_mask), green(visual.green_mask), blue(visual.blue_mask);
  const bool nativeWords =
      image.bits_per_pixel == 32 && (image.byte_order == LSBFirst) == (std::endian::native == std::endian::little);
  for (int y = 0; y < image.height; ++y) {
    const char* row = image.data + std::size_t(y) * image.bytes_per_line;
    std::uint8_t* target = out.rgba.data() + (std::size_t(top + y) * out.width + left) * 4;
    for (int x = 0; x < image.width; ++x, target += 4) {
      unsigned long pixel;
      if (nativeWords) {
        std::uint32_t word;
        std::memcpy(&word, row + std::size_t(x) * 4, 4);
        pixel = word;
      } else {
        pixel = XGetPixel(const_cast<XImage*>(&image), x, y);
      }
      target[0] = red.level(pixel, visual.red_mask);
      target[1] = green.level(pixel, visual.green_mask);
      target[2] = blue.level(pixel, visual.blue_mask);
      target[3] = 255;
    }
  }
}

}  // namespace

ScreenPixels BlackPixels(int width, int height) {
  ScreenPixels out{width, height, {}};
  out.rgba.assign(std::size_t(width) * height * 4, 0);
  for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  return out;
}

ScreenRect Intersect(ScreenRect a, ScreenRect b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

void PixelReader::attach(Display* display) {
  m_display = display;
  m_shmUsable = XShmQueryExtension(display);
}

void PixelReader::release() {
  if (m_segmentBytes == 0) return;
  XShmDetach(m_display, &m_segment);
  XSync(m_display, False);
  shmdt(m_segment.shmaddr);
  m_segment = {};
  m_segmentBytes = 0;
}

// Keeps one shared-memory segment of at least `bytes`; false when MIT-SHM cannot be used
// (a remote display, no System V shared memory), which turns it off for good.
bool PixelReader::ensureSegment(std::size_t bytes) {
  if (m_segmentBytes >= bytes) return true;
  release();
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* address = id < 0 ? reinterpret_cast<void*>(-1) : shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
    m_shmUsable = false;
    return false;
  }
  m_segment.shmid = id;
  m_segment.shmaddr = static_cast<char*>(address);
  m_segment.readOnly = False;
  ErrorTrap trap(m_display);
  XShmAttach(m_display, &m_segment);
  const bool attached = trap.finish() == 0;
  // Marked for removal at once: the kernel frees it when both sides have detached,
  // even if this process dies.
  shmctl(id, IPC_RMID, nullptr);
  if (!attached) {
    shmdt(address);
    m_segment = {};
    m_shmUsable = false;
    return false;
  }
  m_segmentBytes = bytes;
  return true;
}

// Reads the area through the shared segment and converts it straight from there; false
// when MIT-SHM cannot serve it.
bool PixelReader::readShared(Drawable drawable, PixelFormat format, ScreenRect area, ScreenPixels& out, int left,
                             int top) {
  Image image(XShmCreateImage(m_display, format.visual, unsigned(format.depth), ZPixmap, nullptr, &m_segment,
                              unsigned(area.width()), unsigned(area.height())));
  if (!image) return false;
  bool read = false;
  if (ensureSegment(std::size_t(image->bytes_per_line) * area.height())) {
    image->data = m_segment.shmaddr;
    ErrorTrap trap(m_display);
    read = XShmGetImage(m_display, drawable, image.get(), area.left, area.top, AllPlanes) && trap.finish() == 0;
    if (read) convert(*image, *format.visual, out, left, top);
  }
  // Both point into the segment and its record, which XDestroyImage must not free.
  image->data = nullptr;
  image->obdata = nullptr;
  return read;
}

bool PixelReader::read(Drawable drawable, PixelFormat format, ScreenRect area, ScreenPixels& out, int left, int top) {
  if (m_shmUsable && readShared(drawable, format, area, out, left, top)) return true;
  ErrorTrap trap(m_display);
  Image image(XGetImage(m_display, drawable, area.left, area.top, unsigned(area.width()), unsigned(area.height()),
                        AllPlanes, ZPixmap));
  if (trap.finish() != 0 || !image) return false;
  convert(*image, *format.visual, out, left, top);
  return true;
}

bool PixelReader::readScreen(ScreenRect rect, ScreenPixels& out, int left, int top) {
  const int screen = DefaultScreen(m_display);
  const ScreenRect visible = Intersect(rect, {0, 0, DisplayWidth(m_display, screen), DisplayHeight(m_display, screen)});
  if (visible.width() <= 0 || visible.height() <= 0) return true;
  const PixelFormat format{DefaultVisual(m_display, screen), DefaultDepth(m_display, screen)};
  return read(DefaultRootWindow(m_display), format, visible, out, left + visible.left - rect.left,
              top + visible.top - rect.top);
}

}  // namespace quelbo::platform::x11

// quelbo-lobby-sim: a stand-in game window. Shows the lobby, the end-of-match screen or
// an empty screen described by a JSON scene file, and redraws when the file changes.
#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "lobbysim/scene.hpp"
#include "platform/file.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace quelbo;

struct Options {
  std::filesystem::path scene;
  std::string title = "DeadByDaylight";
  int width = 2560, height = 1440, x = 0, y = 0;
};

constexpr std::string_view kUsage =
    "usage: quelbo-lobby-sim --scene FILE [--geometry WIDTHxHEIGHT+X+Y] [--title TITLE]\n"
    "Opens a top-level X11 window (default 2560x1440+0+0, title \"DeadByDaylight\") that\n"
    "draws the scene in FILE and prints \"showing <screen>\" after every redraw.\n\n";

std::optional<Options> parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i], value = argv[i + 1];
    if (name == "--scene") {
      options.scene = value;
    } else if (name == "--title") {
      options.title = value;
    } else if (name == "--geometry") {
      if (std::sscanf(argv[i + 1], "%dx%d%d%d", &options.width, &options.height, &options.x, &options.y) < 2 ||
          options.width <= 0 || options.height <= 0) {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0 || options.scene.empty()) return std::nullopt;
  return options;
}

Result<lobbysim::Scene> loadScene(const std::filesystem::path& path) {
  TRY_ASSIGN(const std::string bytes, file::Read(path));
  auto scene = lobbysim::ParseScene(bytes);
  if (!scene) return FailWrap("bad scene file " + path.string(), std::move(scene).error());
  return scene;
}

// The file's identity for change detection: modification time and size.
using Stamp = std::pair<std::filesystem::file_time_type, std::uintmax_t>;

Stamp stamp(const std::filesystem::path& path) {
  std::error_code error;
  return {std::filesystem::last_write_time(path, error), std::filesystem::file_size(path, error)};
}

class SimWindow {
 public:
  SimWindow(Display* display, const Options& options) : m_display(display), m_options(options) {
    const int screen = DefaultScreen(display);
    m_window = XCreateSimpleWindow(display, RootWindow(display, screen), options.x, options.y, unsigned(options.width),
                                   unsigned(options.height), 0, 0, 0);
    XStoreName(display, m_window, options.title.c_str());
    XChangeProperty(display, m_window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(options.title.data()), int(options.title.size()));
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = options.x, hints.y = options.y;
    hints.width = options.width, hints.height = options.height;
    XSetWMNormalHints(display, m_window, &hints);
    XSelectInput(display, m_window, ExposureMask | StructureNotifyMask);
    XMapWindow(display, m_window);
  }

  void show(const lobbysim::Scene& scene) {
    m_picture = lobbysim::RenderScene(scene, m_options.width, m_options.height);
    draw();
    fmt::print("showing {}\n", scene.Screen);
    std::fflush(stdout);
  }

  void draw() {
    if (m_picture.empty()) return;
    // A 24-bit TrueColor server takes 32-bit pixels 0x00RRGGBB in host order.
    std::vector<char> bgrx(m_picture.pixels.size());
    for (std::size_t i = 0; i < bgrx.size(); i += 4) {
      bgrx[i] = char(m_picture.pixels[i + 2]);
      bgrx[i + 1] = char(m_picture.pixels[i + 1]);
      bgrx[i + 2] = char(m_picture.pixels[i]);
    }
    const int screen = DefaultScreen(m_display);
    XImage* image = XCreateImage(m_display, DefaultVisual(m_display, screen), 24, ZPixmap, 0, bgrx.data(),
                                 unsigned(m_picture.width), unsigned(m_picture.height), 32, 0);
    XPutImage(m_display, m_window, DefaultGC(m_display, screen), image, 0, 0, 0, 0, unsigned(m_picture.width),
              unsigned(m_picture.height));
    image->data = nullptr;  // owned by bgrx
    XDestroyImage(image);
    XSync(m_display, False);
  }

 private:
  Display* m_display;
  const Options& m_options;
  ::Window m_window;
  capture::RgbaImage m_picture;
};

// Handles X events and checks the scene file ten times a second. `lastStamp` was taken
// before `scene` was read, so a change made meanwhile is still seen.
int run(Display* display, const Options& options, const lobbysim::Scene& scene, Stamp lastStamp) {
  SimWindow window(display, options);
  window.show(scene);
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == Expose && event.xexpose.count == 0) window.draw();
    }
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(display), &fds);
    timeval tick{0, 100'000};
    select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &tick);
    if (const auto now = stamp(options.scene); now != lastStamp) {
      lastStamp = now;
      // A scene that fails to load leaves the last good one on screen.
      if (auto next = loadScene(options.scene)) {
        window.show(*next);
      } else {
        fmt::print(stderr, "quelbo-lobby-sim: {}\n", next.error().message());
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseOptions(argc, argv);
  if (!options) {
    fmt::print(stderr, "{}{}", kUsage, lobbysim::SceneFormatHelp());
    return argc > 1 && std::string_view(argv[1]) == "--help" ? 0 : 2;
  }
  const auto initialStamp = stamp(options->scene);
  auto scene = loadScene(options->scene);
  if (!scene) {
    fmt::print(stderr, "quelbo-lobby-sim: {}\n", scene.error().message());
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    fmt::print(stderr, "quelbo-lobby-sim: cannot open X display \"{}\"\n",
               std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return 1;
  }
  return run(display, *options, *scene, initialStamp);
}

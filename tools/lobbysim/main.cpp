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

#include "lobbysim/picture_files.hpp"
#include "lobbysim/scene.hpp"
#include "platform/file.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace quelbo;

struct Options {
  std::filesystem::path scene;
  std::filesystem::path png;      // draw into this file instead of a window
  std::filesystem::path answers;  // with png: the slots and their texts go here
  std::string title = "DeadByDaylight";
  int width = 2560, height = 1440, x = 0, y = 0;
};

constexpr std::string_view kUsage =
    "usage: quelbo-lobby-sim --scene FILE [--geometry WIDTHxHEIGHT+X+Y] [--title TITLE]\n"
    "       quelbo-lobby-sim --scene FILE --png PICTURE [--answers FOLDER] [--geometry WIDTHxHEIGHT]\n"
    "Opens a top-level X11 window (default 2560x1440+0+0, title \"DeadByDaylight\") that\n"
    "draws the scene in FILE and prints \"showing <screen>\" after every redraw.\n"
    "With --png, draws the scene once into PICTURE instead (replacing it in one step, so a\n"
    "program showing the file never reads half of it) and, with --answers, writes each lobby\n"
    "slot as slot<N>.png with its text as slot<N>.txt into FOLDER, for a stand-in OCR engine.\n\n";

std::optional<Options> parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i], value = argv[i + 1];
    if (name == "--scene") {
      options.scene = value;
    } else if (name == "--png") {
      options.png = value;
    } else if (name == "--answers") {
      options.answers = value;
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
  if (argc % 2 == 0 || options.scene.empty() || (!options.answers.empty() && options.png.empty())) {
    return std::nullopt;
  }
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

// A top-level window that shows one picture and repaints the parts the server reports
// exposed, as a game repaints what a window in front of it uncovered.
class PictureWindow {
 public:
  // An override-redirect window is placed and stacked where asked, past any window
  // manager, like a notification.
  enum class Managed { yes, no };

  PictureWindow(Display* display, const std::string& title, int x, int y, int width, int height, Managed managed)
      : m_display(display), m_width(width), m_height(height) {
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = managed == Managed::no;
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    m_window =
        XCreateWindow(display, RootWindow(display, screen), x, y, unsigned(width), unsigned(height), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XStoreName(display, m_window, title.c_str());
    XChangeProperty(display, m_window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x, hints.y = y;
    hints.width = width, hints.height = height;
    XSetWMNormalHints(display, m_window, &hints);
    XMapRaised(display, m_window);
  }
  ~PictureWindow() {
    XDestroyWindow(m_display, m_window);
    XSync(m_display, False);
  }
  PictureWindow(const PictureWindow&) = delete;
  PictureWindow& operator=(const PictureWindow&) = delete;

  ::Window id() const { return m_window; }

  // Where the window's top-left lies on the root window now.
  std::pair<int, int> rootPosition() const {
    int x = 0, y = 0;
    ::Window child = None;
    XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return {x, y};
  }
  void moveTo(int x, int y) {
    XMoveWindow(m_display, m_window, x, y);
    XSync(m_display, False);
  }

  void show(const capture::RgbaImage& picture) {
    // A 24-bit TrueColor server takes 32-bit pixels 0x00RRGGBB in host order.
    m_bgrx.assign(picture.pixels.size(), 0);
    for (std::size_t i = 0; i < m_bgrx.size(); i += 4) {
      m_bgrx[i] = char(picture.pixels[i + 2]);
      m_bgrx[i + 1] = char(picture.pixels[i + 1]);
      m_bgrx[i + 2] = char(picture.pixels[i]);
    }
    repaint(0, 0, m_width, m_height);
  }

  void repaint(int x, int y, int width, int height) {
    if (m_bgrx.empty()) return;
    const int screen = DefaultScreen(m_display);
    XImage* image = XCreateImage(m_display, DefaultVisual(m_display, screen), 24, ZPixmap, 0, m_bgrx.data(),
                                 unsigned(m_width), unsigned(m_height), 32, 0);
    XPutImage(m_display, m_window, DefaultGC(m_display, screen), image, x, y, x, y, unsigned(width), unsigned(height));
    image->data = nullptr;  // owned by m_bgrx
    XDestroyImage(image);
    XSync(m_display, False);
  }

 private:
  Display* m_display;
  ::Window m_window;
  int m_width, m_height;
  std::vector<char> m_bgrx;
};

// The game window and, while the scene asks for one, the window in front of it, kept at
// its place relative to the game window wherever a window manager puts that.
class Simulation {
 public:
  Simulation(Display* display, const Options& options)
      : m_display(display), m_options(options), m_game(display, options.title, options.x, options.y, options.width,
                                                       options.height, PictureWindow::Managed::yes) {}

  void show(const lobbysim::Scene& scene) {
    m_game.show(lobbysim::RenderScene(scene, m_options.width, m_options.height));
    m_cover.reset();
    m_coverRect = scene.Cover;
    if (m_coverRect) {
      const auto [x, y] = m_game.rootPosition();
      m_cover = std::make_unique<PictureWindow>(m_display, "Covering window", x + int(m_coverRect->X),
                                                y + int(m_coverRect->Y), int(m_coverRect->Width),
                                                int(m_coverRect->Height), PictureWindow::Managed::no);
      m_cover->show(lobbysim::RenderCover(int(m_coverRect->Width), int(m_coverRect->Height)));
    }
    fmt::print("showing {}\n", scene.Screen);
    std::fflush(stdout);
  }

  void handle(const XEvent& event) {
    const bool gameMoved = (event.type == ConfigureNotify && event.xconfigure.window == m_game.id()) ||
                           (event.type == ReparentNotify && event.xreparent.window == m_game.id());
    if (gameMoved && m_cover) {
      const auto [x, y] = m_game.rootPosition();
      m_cover->moveTo(x + int(m_coverRect->X), y + int(m_coverRect->Y));
    }
    if (event.type != Expose) return;
    const XExposeEvent& expose = event.xexpose;
    PictureWindow* window = expose.window == m_game.id() ? &m_game : nullptr;
    if (m_cover && expose.window == m_cover->id()) window = m_cover.get();
    if (window) window->repaint(expose.x, expose.y, expose.width, expose.height);
  }

 private:
  Display* m_display;
  const Options& m_options;
  PictureWindow m_game;
  std::unique_ptr<PictureWindow> m_cover;
  std::optional<lobbysim::CoverRect> m_coverRect;
};

// Handles X events and checks the scene file ten times a second. `lastStamp` was taken
// before `scene` was read, so a change made meanwhile is still seen.
int run(Display* display, const Options& options, const lobbysim::Scene& scene, Stamp lastStamp) {
  Simulation simulation(display, options);
  simulation.show(scene);
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      simulation.handle(event);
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
        simulation.show(*next);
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
  if (!options->png.empty()) {
    const auto written =
        lobbysim::DrawIntoFiles(*scene, options->width, options->height, options->png, options->answers);
    if (!written) fmt::print(stderr, "quelbo-lobby-sim: {}\n", written.error().message());
    return written ? 0 : 1;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    fmt::print(stderr, "quelbo-lobby-sim: cannot open X display \"{}\"\n",
               std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return 1;
  }
  return run(display, *options, *scene, initialStamp);
}

/*
 * Draws the simulator's pictures with cairo and pango: slot panels, the READY and CONTINUE labels,
 * a covering window's face, and the stretch and blit used to compose them. Canvas is the shared
 * drawing target, an RGB24 image surface painted with kGround, and its image() converts the
 * surface to a capture::RgbaImage; surfaceOf converts the other way. All text goes through
 * makeLayout, which fixes antialiasing and turns hinting off. drawInkAt then places text by its
 * ink extents, so the visible glyphs' top-left lands exactly where asked.
 */
#include "lobbysim/render.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace quelbo::lobbysim {
namespace {

// Each deleter lets a unique_ptr release its cairo, pango or GObject object with that library's
// own free function.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct ObjectDeleter {
  void operator()(void* object) const { g_object_unref(object); }
};
struct FontDeleter {
  void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Cairo = std::unique_ptr<cairo_t, CairoDeleter>;
using Layout = std::unique_ptr<PangoLayout, ObjectDeleter>;
using Font = std::unique_ptr<PangoFontDescription, FontDeleter>;

// Lobby label size at scale 100, in pixels; it follows the interface scale.
constexpr double kLobbyLabelPx = 30;
// Unlike the lobby label, the result label ignores the interface scale, and the character and
// nickname sizes are for a slot about 170 pixels high.
constexpr double kResultLabelPx = 22;
constexpr double kCharacterPx = 20;
constexpr double kNicknamePx = 26;
constexpr Rgb kCharacterGrey{196, 196, 200};
constexpr Rgb kNicknameWhite{236, 236, 236};
constexpr Rgb kCoverGround{238, 238, 242};
constexpr Rgb kCoverText{30, 30, 40};

enum class Weight { regular, bold };

// A cairo canvas filled with the ground colour.
struct Canvas {
  Surface surface;
  Cairo cr;

  // Painting the ground first means every pixel no text touches reads back as kGround.
  Canvas(int width, int height)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)), cr(cairo_create(surface.get())) {
    cairo_set_source_rgb(cr.get(), kGround.r / 255.0, kGround.g / 255.0, kGround.b / 255.0);
    cairo_paint(cr.get());
  }

  capture::RgbaImage image() {
    // Pending drawing is flushed so the surface's memory holds it before the bytes are read.
    cairo_surface_flush(surface.get());
    const int width = cairo_image_surface_get_width(surface.get());
    const int height = cairo_image_surface_get_height(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    capture::RgbaImage out(width, height);
    // Rows are addressed by the stride, which can exceed width times 4.
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint32_t pixel;  // CAIRO_FORMAT_RGB24: native-endian 0x00RRGGBB
        std::memcpy(&pixel, data + std::size_t(y) * stride + std::size_t(x) * 4, 4);
        std::uint8_t* p = out.at(x, y);
        p[0] = std::uint8_t(pixel >> 16);
        p[1] = std::uint8_t(pixel >> 8);
        p[2] = std::uint8_t(pixel);
      }
    }
    return out;
  }
};

// A one-line layout of `text` in the font family at `px` pixels, with fixed font options
// so that every machine with the font draws the same pixels.
Layout makeLayout(cairo_t* cr, std::string_view text, std::string_view family, double px, Weight weight) {
  // The font options go on the layout's context, and pango_layout_context_changed makes the layout
  // measure again with them.
  Layout layout(pango_cairo_create_layout(cr));
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), options);
  cairo_font_options_destroy(options);
  pango_layout_context_changed(layout.get());

  Font font(pango_font_description_new());
  pango_font_description_set_family(font.get(), std::string(family).c_str());
  pango_font_description_set_weight(font.get(), weight == Weight::bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // Absolute size is in pango units: 30 pixels becomes 30 * PANGO_SCALE.
  pango_font_description_set_absolute_size(font.get(), px * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  pango_layout_set_text(layout.get(), text.data(), int(text.size()));
  return layout;
}

PangoRectangle inkExtents(PangoLayout* layout) {
  PangoRectangle ink;
  // The ink rectangle may start to the right of and below the layout origin; ink.x and ink.y are
  // those offsets.
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  return ink;
}

// Draws the layout so that its ink's top-left lands on (x, y).
void drawInkAt(cairo_t* cr, PangoLayout* layout, double x, double y, Rgb colour) {
  const PangoRectangle ink = inkExtents(layout);
  cairo_set_source_rgb(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
  // Subtracting the offsets puts the ink at (x, y): with ink.y of 5 and y of 10, the layout origin
  // goes to 5.
  cairo_move_to(cr, x - ink.x, y - ink.y);
  pango_cairo_show_layout(cr, layout);
}

struct Line {
  std::string_view text;
  std::string_view font;
  double px;
  Weight weight;
  Rgb colour;
};

// Draws one centred line whose ink top is at `top`, shrunk until it fits the canvas.
void drawCentredLine(cairo_t* cr, Line line, int canvasWidth, double top) {
  // Empty text draws nothing.
  if (line.text.empty()) return;
  // A margin of 4 pixels is kept on each side.
  const int maxWidth = canvasWidth - 8;
  Layout layout = makeLayout(cr, line.text, line.font, line.px, line.weight);
  // The size shrinks one pixel at a time until the ink fits or the size reaches 6. At 6 the line
  // is drawn even if still too wide.
  while (inkExtents(layout.get()).width > maxWidth && line.px > 6) {
    line.px -= 1;
    layout = makeLayout(cr, line.text, line.font, line.px, line.weight);
  }
  const PangoRectangle ink = inkExtents(layout.get());
  drawInkAt(cr, layout.get(), (canvasWidth - ink.width) / 2.0, top, line.colour);
}

// A label in the default font drawn with the ink's top-left at (left, top) of a canvas
// just big enough.
capture::RgbaImage renderLabel(std::string_view text, double px, double left, double top, int minWidth, int height) {
  // A 1x1 canvas only measures the text, since the real canvas width depends on it.
  Canvas probe(1, 1);
  Layout measure = makeLayout(probe.cr.get(), text, kDefaultFont, px, Weight::bold);
  // For example, left 3 and ink width 80 give 87 pixels, unless minWidth is larger.
  const int width = std::max(minWidth, int(left) + inkExtents(measure.get()).width + 4);
  Canvas canvas(width, height);
  Layout layout = makeLayout(canvas.cr.get(), text, kDefaultFont, px, Weight::bold);
  drawInkAt(canvas.cr.get(), layout.get(), left, top, kLabelGrey);
  return canvas.image();
}

// A cairo surface holding the pixels of `image`.
Surface surfaceOf(const capture::RgbaImage& image) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height));
  // The surface is flushed before its memory is written directly, and marked dirty afterwards so
  // cairo sees the new pixels.
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.at(x, y);
      // Packs into native-endian 0x00RRGGBB, the reverse of Canvas::image.
      const std::uint32_t pixel = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
      std::memcpy(data + std::size_t(y) * stride + std::size_t(x) * 4, &pixel, 4);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

}  // namespace

capture::RgbaImage RenderSlot(const SlotText& slot, int width, int height, std::string_view font) {
  // A non-positive size returns a default-constructed image.
  if (width <= 0 || height <= 0) return {};
  Canvas canvas(width, height);
  // Sizes follow the height: at 85 pixels the scale is 0.5, so the nickname is 13 pixels. The
  // character's ink top sits at 14% of the height and the nickname's at 62%.
  const double scale = height / 170.0;  // the default zones are about 170 pixels high
  drawCentredLine(canvas.cr.get(), {slot.character, font, kCharacterPx * scale, Weight::regular, kCharacterGrey}, width,
                  height * 0.14);
  drawCentredLine(canvas.cr.get(), {slot.nickname, font, kNicknamePx * scale, Weight::bold, kNicknameWhite}, width,
                  height * 0.62);
  return canvas.image();
}

capture::RgbaImage RenderLobbyLabel(int scale, double size) {
  // For example, scale 85 at size 1 gives 25.5 pixel text, left 3, top 9 * 0.85 + 3 = 10.65, at
  // least 25 wide and 40 high.
  const double factor = scale / 100.0;
  return renderLabel("READY", kLobbyLabelPx * factor * size, 3 * size, (9 * factor + 3) * size, int(25 * size),
                     int(40 * size));
}

capture::RgbaImage RenderResultLabel(double size) {
  return renderLabel("CONTINUE", kResultLabelPx * size, 2 * size, 7 * size, int(40 * size), int(30 * size));
}

capture::RgbaImage RenderCover(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  Canvas canvas(width, height);
  cairo_set_source_rgb(canvas.cr.get(), kCoverGround.r / 255.0, kCoverGround.g / 255.0, kCoverGround.b / 255.0);
  cairo_paint(canvas.cr.get());
  const double px = std::clamp(height / 8.0, 8.0, 40.0);
  for (int line = 0; (line + 1) * px * 1.6 < height; ++line) {
    drawCentredLine(canvas.cr.get(),
                    {line == 0 ? "QUELBO" : "COVERING_WINDOW", kDefaultFont, px, Weight::bold, kCoverText}, width,
                    px * 0.4 + line * px * 1.6);
  }
  return canvas.image();
}

capture::RgbaImage Stretch(const capture::RgbaImage& image, int width, int height) {
  // An image already at the asked size comes back unchanged, never resampled.
  if (image.width == width && image.height == height) return image;
  Surface source = surfaceOf(image);
  Canvas canvas(width, height);
  cairo_scale(canvas.cr.get(), double(width) / image.width, double(height) / image.height);
  cairo_set_source_surface(canvas.cr.get(), source.get(), 0, 0);
  // The filter belongs to the source pattern, so it can only be set after
  // cairo_set_source_surface.
  cairo_pattern_set_filter(cairo_get_source(canvas.cr.get()), CAIRO_FILTER_GOOD);
  cairo_paint(canvas.cr.get());
  return canvas.image();
}

bool FontInstalled(std::string_view family) {
  // The default font map belongs to pango, so only the families array is freed here.
  PangoFontMap* fonts = pango_cairo_font_map_get_default();  // owned by pango
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(fonts, &families, &count);
  bool found = false;
  // Comparing the name with a string_view compares the characters, not the pointers.
  for (int i = 0; i < count && !found; ++i) found = pango_font_family_get_name(families[i]) == family;
  g_free(families);
  return found;
}

void Blit(capture::RgbaImage& target, const capture::RgbaImage& source, int x, int y) {
  // Columns are clipped to the target. For example, x = -10, a 30-wide source and a 100-wide
  // target copy target columns 0 to 19 from source column 10 on. Rows are clipped likewise, and
  // each row goes in one memcpy of 4 bytes per pixel.
  const int x0 = std::max(x, 0);
  const int x1 = std::min(x + source.width, target.width);
  if (x1 <= x0) return;
  for (int row = std::max(y, 0); row < std::min(y + source.height, target.height); ++row) {
    std::memcpy(target.at(x0, row), source.at(x0 - x, row - y), std::size_t(x1 - x0) * 4);
  }
}

}  // namespace quelbo::lobbysim

// Drawing helpers of the artwork generator.
#include "draw.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

namespace artwork {

// Takes a packed 0xRRGGBB value; the shifts and masks pick out each byte and dividing by 255 maps
// it to cairo's 0 to 1 range. For 0xE2DCD0 red is 226 / 255, about 0.886. Bits above the low 24
// are dropped, so opacity has to come through alpha.
Color rgb(unsigned hex, double alpha) {
  return Color{((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, alpha};
}

// Linear blend over all four channels, alpha included: t = 0 gives from, t = 1 gives to. t is not
// clamped, so a value outside 0 to 1 extrapolates.
Color mix(Color from, Color to, double t) {
  return Color{from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
               from.a + (to.a - from.a) * t};
}

Color withAlpha(Color c, double alpha) { return Color{c.r, c.g, c.b, alpha}; }

void setColor(cairo_t *cr, Color c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Subtracts the frame's top edge, y + h, from the fixed picture height of 600, because the image
// box is anchored at its top. A frame with y = 10 and h = 30 gets image y = 560 and ends at 590,
// ten pixels above the bottom.
Box imageBox(double x, double y, double w, double h) { return Box{x, 600.0 - (y + h), w, h}; }
// Moves all four sides inwards, so width and height each lose 2 * d. Nothing stops the size going
// negative when d exceeds half a side.
Box inset(Box b, double d) { return Box{b.x + d, b.y + d, b.w - 2 * d, b.h - 2 * d}; }
Box offset(Box b, double dx, double dy) { return Box{b.x + dx, b.y + dy, b.w, b.h}; }

// Appends the outline to the current path without painting, so the caller chooses fill, stroke or
// clip, and icon operations can combine it with other shapes.
void roundedRect4(cairo_t *cr, Box b, double tl, double tr, double br, double bl) {
  // Radii are capped at half the shorter side so that neighbouring corners cannot overlap. A 10 x
  // 10 box with radius 5 therefore comes out as a full circle.
  double lim = std::min(b.w, b.h) / 2;
  tl = std::min(tl, lim), tr = std::min(tr, lim), br = std::min(br, lim), bl = std::min(bl, lim);
  // Starts the outline without a current point; otherwise cairo_arc would draw a line from
  // wherever the previous path ended. The arcs then run clockwise from the top right, and cairo
  // joins each to the next with the straight side between them.
  cairo_new_sub_path(cr);
  cairo_arc(cr, b.x + b.w - tr, b.y + tr, tr, -M_PI / 2, 0);
  cairo_arc(cr, b.x + b.w - br, b.y + b.h - br, br, 0, M_PI / 2);
  cairo_arc(cr, b.x + bl, b.y + b.h - bl, bl, M_PI / 2, M_PI);
  cairo_arc(cr, b.x + tl, b.y + tl, tl, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void roundedRect(cairo_t *cr, Box b, double radius) { roundedRect4(cr, b, radius, radius, radius, radius); }

// Expects an empty path on entry, since whatever is already there would be filled too. cairo_fill
// clears the path afterwards, which leaves it empty for the next helper.
void fillRect(cairo_t *cr, double x, double y, double w, double h, Color c) {
  cairo_rectangle(cr, x, y, w, h);
  setColor(cr, c);
  cairo_fill(cr);
}

void fillRounded(cairo_t *cr, Box b, double radius, Color c) {
  roundedRect(cr, b, radius);
  setColor(cr, c);
  cairo_fill(cr);
}

void fillVertical(cairo_t *cr, Box b, double radius, Color top, Color bottom) {
  // The gradient axis uses the same coordinates as the box, so the two stops fall exactly on its
  // top and bottom edges.
  cairo_pattern_t *p = cairo_pattern_create_linear(0, b.y, 0, b.y + b.h);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
  roundedRect(cr, b, radius);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  // Drops only this function's reference; the context took its own in cairo_set_source.
  cairo_pattern_destroy(p);
}

// Cairo centres a stroke on its path, so the path is pulled in by half the width to keep the whole
// line inside the box. With width 1 and b.x = 3 the left side runs along 3.5 and covers exactly
// the pixel column from 3 to 4. The radius shrinks by the same half width, keeping the corner
// concentric with a fill of the same box.
void strokeRounded(cairo_t *cr, Box b, double radius, Color c, double width) {
  roundedRect(cr, inset(b, width / 2), std::max(0.0, radius - width / 2));
  setColor(cr, c);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

// Must be called before the box's own face is painted, because the layers also cover most of the
// box. The farthest layer is the faintest: with depth 2 and strength 0.6 the alphas are 0.0105 at
// offset 2 and 0.0315 at offset 1, and the overlap builds the soft edge. A depth of 0 draws
// nothing.
void dropShadow(cairo_t *cr, Box b, double radius, int depth, double strength) {
  // Layers slide right and down one pixel at a time, so nothing lands left of or above the
  // box, nor further than `depth` beyond it: exactly the margin the view is drawn with.
  for (int i = depth; i >= 1; i--) {
    // The cast keeps the division fractional; in integers 1 / 2 would give 0.
    double t = (double)i / depth;
    fillRounded(cr, offset(b, i, i), radius + 0.5, Color{0.22, 0.17, 0.10, strength * 0.07 * (1.25 - t)});
  }
}

void innerShadow(cairo_t *cr, Box b, double radius, double strength) {
  // A cairo clip can only be narrowed, so save and restore are what remove it again. The clip
  // itself is needed because the outlines below are larger than the box and would otherwise mark
  // its surroundings.
  cairo_save(cr);
  roundedRect(cr, b, radius);
  cairo_clip(cr);
  for (int i = 0; i < 3; i++) {
    roundedRect(cr, Box{b.x - 2, b.y + i - 2, b.w + 4, b.h + 2}, radius + 2);
    cairo_set_line_width(cr, 2.0);
    setColor(cr, Color{0.2, 0.15, 0.1, strength * (0.16 - 0.05 * i)});
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

// --- fonts -------------------------------------------------------------------------------

static FT_Library gFreeType = nullptr;
// Both arrays share one index, 0 for regular and 1 for bold, which useFont derives from its bold
// flag.
static FT_Face gFaces[2] = {nullptr, nullptr};
static cairo_font_face_t *gCairoFaces[2] = {nullptr, nullptr};

// Has to succeed before any text is measured or drawn. It stops at the first font that fails to
// load, and a face loaded before that stays in the globals.
bool loadFonts(const std::string &fontDir) {
  if (FT_Init_FreeType(&gFreeType) != 0) return false;
  const char *files[2] = {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"};
  for (int i = 0; i < 2; i++) {
    std::string path = fontDir + "/" + files[i];
    if (FT_New_Face(gFreeType, path.c_str(), 0, &gFaces[i]) != 0) {
      fprintf(stderr, "artwork: cannot load font %s\n", path.c_str());
      return false;
    }
    // The cairo face refers to the FreeType face without taking ownership, so gFaces[i] must stay
    // alive as long as cairo may use it.
    gCairoFaces[i] = cairo_ft_font_face_create_for_ft_face(gFaces[i], 0);
  }
  return true;
}

// Clearing each pointer makes a second call harmless. Text drawn after this no longer has the
// loaded faces to use.
void releaseFonts() {
  for (int i = 0; i < 2; i++) {
    if (gCairoFaces[i]) cairo_font_face_destroy(gCairoFaces[i]);
    gCairoFaces[i] = nullptr;
  }
  // Cairo may keep the faces alive in its caches; the process ends right after, so the
  // FreeType faces are left to the exit rather than freed under cairo's feet.
}

// Sets the font state on the context, where it stays until changed. Measuring and drawing both go
// through here, so a width from textWidth matches what drawText puts down at the same size and
// weight.
static void useFont(cairo_t *cr, double size, bool bold) {
  cairo_set_font_face(cr, gCairoFaces[bold ? 1 : 0]);
  cairo_set_font_size(cr, size);
  cairo_font_options_t *o = cairo_font_options_create();
  // Grey antialiasing avoids the coloured fringes of subpixel rendering, which would be baked into
  // the picture.
  cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
  cairo_set_font_options(cr, o);
  cairo_font_options_destroy(o);
}

double textWidth(cairo_t *cr, const std::string &text, double size, bool bold) {
  useFont(cr, size, bold);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  // The advance is how far the pen moves, including side bearings and trailing spaces, so it can
  // differ from the width of the visible ink.
  return e.x_advance;
}

void drawText(cairo_t *cr, const std::string &text, double x, double baseline, double size, bool bold,
              Color c) {
  useFont(cr, size, bold);
  setColor(cr, c);
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, text.c_str());
  // cairo_show_text leaves the current point after the last glyph; clearing it keeps the next path
  // from starting there.
  cairo_new_path(cr);
}

// Half the text's advance is taken off cx, and half the capital height is added to cy to reach the
// baseline. Size 11 at cy = 100 gives 103.96, rounded to 104. Rounding both to whole pixels keeps
// the text from starting between two pixels.
void drawTextCentered(cairo_t *cr, const std::string &text, double cx, double cy, double size, bool bold,
                      Color c) {
  double w = textWidth(cr, text, size, bold);
  // Liberation Sans capitals stand about 0.72 em tall.
  drawText(cr, text, std::round(cx - w / 2), std::round(cy + size * 0.36), size, bold, c);
}

// --- icons -------------------------------------------------------------------------------
//
// Each icon is a list of strokes and fills on a 24 x 24 grid. An operation starts with its
// mode: s stroke, f fill, g faint stroke, h faint fill, S and F stroke and fill in the
// signal colour, w stroke in white. Then path commands: M x y, L x y, C x1 y1 x2 y2 x y, Z,
// O cx cy r (circle), E cx cy rx ry, R x y w h, Q x y w h r (rounded), A cx cy r from to
// (degrees, clockwise), and W w to set this operation's line width in pixels.

static const std::map<std::string, std::string> &iconTable() {
  // Built once, on the first call, and shared from then on. Operations are separated by semicolons
  // and painted in order, so later ones cover earlier ones. Every letter and number needs white
  // space around it, because runIconOp reads the text word by word; keep the trailing space where
  // a long entry is split over two literals.
  static const std::map<std::string, std::string> t = {
      {"close", "s M 7 7 L 17 17 M 17 7 L 7 17"},
      {"import", "s M 12 3 L 12 14 M 7.5 9.5 L 12 14 L 16.5 9.5; s M 4 14 L 4 20 L 20 20 L 20 14"},
      {"share", "s M 12 15 L 12 3 M 7.5 7.5 L 12 3 L 16.5 7.5; s M 8 11 L 4 11 L 4 21 L 20 21 L 20 11 L 16 11"},
      {"first", "s M 6 6 L 6 18; f M 19 5.5 L 9.5 12 L 19 18.5 Z"},
      {"last", "s M 18 6 L 18 18; f M 5 5.5 L 14.5 12 L 5 18.5 Z"},
      {"play", "f M 8 4.5 L 20 12 L 8 19.5 Z"},
      {"pause", "f Q 6.5 5 4 14 1; f Q 13.5 5 4 14 1"},
      {"trash", "s M 4 7 L 20 7 M 9.5 7 L 9.5 4 L 14.5 4 L 14.5 7; s M 6.5 7 L 7.5 20.5 L 16.5 20.5 L 17.5 7; "
                "s M 10 11 L 10 17 M 14 11 L 14 17"},
      {"brush", "s Q 3 7 13 13 2; s M 10 17 L 11 13.5 L 19.5 5 L 22 7.5 L 13.5 16 Z"},
      {"left", "s M 14.5 6 L 8.5 12 L 14.5 18"},
      {"right", "s M 9.5 6 L 15.5 12 L 9.5 18"},
      {"prev", "s M 15 5 L 8 12 L 15 19"},
      {"next", "s M 9 5 L 16 12 L 9 19"},
      {"film", "s Q 3 5 18 14 2; s M 7 5 L 7 19 M 17 5 L 17 19; f R 4.2 7 1.6 1.6; f R 4.2 11.2 1.6 1.6; "
               "f R 4.2 15.4 1.6 1.6; f R 18.2 7 1.6 1.6; f R 18.2 11.2 1.6 1.6; f R 18.2 15.4 1.6 1.6"},
      {"camera", "s Q 3 8 18 12 2.5; s M 8 8 L 9.5 5 L 14.5 5 L 16 8; s O 12 14 3.6"},
      {"snap", "S Q 2.5 8 19 12.5 2.5; S M 8 8 L 9.5 5 L 14.5 5 L 16 8; S O 12 14.2 3.8; F O 12 14.2 1.5"},
      {"onion", "g Q 2.5 3 13 13 2.5; h Q 2.5 3 13 13 2.5; s Q 8.5 8 13 13 2.5"},
      {"onionprev", "g Q 2 5 11 14 2; h Q 2 5 11 14 2; s M 22 12 L 15 12 M 18 8.5 L 14.5 12 L 18 15.5"},
      {"onionnext", "g Q 11 5 11 14 2; h Q 11 5 11 14 2; s M 2 12 L 9 12 M 6 8.5 L 9.5 12 L 6 15.5"},
      {"timelapse", "s O 12 13.5 7.5; s M 10 2.5 L 14 2.5 M 12 2.5 L 12 6; s M 12 13.5 L 12 9 M 12 13.5 L 15 15.5; "
                    "s M 18.5 5.5 L 20 7"},
      {"clock", "s O 12 12 8.5; s M 12 12 L 12 7 M 12 12 L 15.5 14"},
      {"record", "F O 12 12 7"},
      {"stop", "F Q 6 6 12 12 2"},
      {"mic", "s Q 9 3 6 11 3; s M 6 11 C 6 19 18 19 18 11; s M 12 17 L 12 21 M 8.5 21 L 15.5 21"},
      {"importaudio", "s M 15 16 L 15 4 L 20 5.5; f E 12.3 16.5 3.2 2.5; s M 6 4 L 6 12.5 M 3 9.5 L 6 12.5 L 9 9.5"},
      {"open", "s M 3 6.5 L 3 19 L 21 19 L 21 9 L 11.5 9 L 9.5 6.5 Z"},
      {"new", "s M 6 3 L 14 3 L 18 7 L 18 21 L 6 21 Z; s M 12 10 L 12 16 M 9 13 L 15 13"},
      {"stamp", "s O 12 5.5 2.5; s M 12 8 L 12 12; s Q 5 12 14 5 1.5; s M 5 20.5 L 19 20.5"},
      {"pin", "s M 7 3.5 L 17 3.5 L 17 20.5 L 12 16 L 7 20.5 Z"},
      {"done", "s M 5 12.5 L 10 17.5 L 19 6.5"},
      {"revert", "s A 12 12 7 220 500; s M 7 3.5 L 6.6 7.5 L 10.5 6.5"},
      {"reset", "s A 12 12 7 220 500; s M 7 3.5 L 6.6 7.5 L 10.5 6.5; f O 12 12 1.6"},
      {"undo", "s M 8.5 5 L 4.5 9 L 8.5 13; s M 4.5 9 L 14 9 C 17.5 9 20 11.5 20 14.5 C 20 17.5 17.5 20 14 20 L 10 20"},
      {"redo", "s M 15.5 5 L 19.5 9 L 15.5 13; s M 19.5 9 L 10 9 C 6.5 9 4 11.5 4 14.5 C 4 17.5 6.5 20 10 20 L 14 20"},
      {"pencil", "s M 4 20 L 5 15 L 16 4 L 20 8 L 9 19 Z; s M 13.5 6.5 L 17.5 10.5"},
      {"line", "s M 5.5 18.5 L 18.5 5.5; f O 5.5 18.5 2; f O 18.5 5.5 2"},
      {"rect", "s R 4 6 16 12"},
      {"ellipse", "s E 12 12 8.5 6.5"},
      {"eraser", "s M 8 20 L 3.5 15.5 L 13 6 L 20 13 L 13 20 Z; s M 8.5 11 L 15.5 18; s M 13 20 L 21 20"},
      {"reveal", "s M 4 20 L 14 10; s M 17 3 L 17 6 M 17 9 L 17 12 M 12.5 7.5 L 15.5 7.5 M 18.5 7.5 L 21.5 7.5"},
      {"dropper", "s M 4 20 L 5 17 L 13.5 8.5 L 15.5 10.5 L 7 19 Z; s M 11.5 6.5 L 17.5 12.5; f O 17.8 6.2 3.2"},
      {"text", "s M 6 5 L 18 5 M 12 5 L 12 19.5 M 9 19.5 L 15 19.5"},
      {"grid", "s R 4 4 16 16; s W 1.5 M 9.33 4 L 9.33 20 M 14.67 4 L 14.67 20 M 4 9.33 L 20 9.33 M 4 14.67 L 20 14.67"},
      {"mirror", "g M 12 3 L 12 21; f M 10 5.5 L 10 18.5 L 3 12 Z; s M 14 5.5 L 14 18.5 L 21 12 Z"},
      {"flip", "g M 3 12 L 21 12; f M 5.5 10 L 18.5 10 L 12 3 Z; s M 5.5 14 L 18.5 14 L 12 21 Z"},
      {"minus", "s M 6 12 L 18 12"},
      {"plus", "s M 12 6 L 12 18 M 6 12 L 18 12"},
      {"group", "s R 3 6 5 9; s R 9.5 6 5 9; s R 16 6 5 9; s M 3 17.5 L 3 20 L 21 20 L 21 17.5"},
      {"ungroup", "s R 2 6 5 9; s R 9.5 6 5 9; s R 17 6 5 9; s M 2 17.5 L 2 20 L 7 20 M 17 20 L 22 20 L 22 17.5"},
      {"fitaudio", "s M 3 9 L 5 6 L 7 12 L 9 3.5 L 11 11 L 13 5.5 L 15 10.5 L 17 5 L 19 9.5 L 21 8; "
                   "s M 3 18 L 21 18 M 6 15 L 3 18 L 6 21 M 18 15 L 21 18 L 18 21"},
      {"dupaudio", "g M 10 14 L 10 3 L 14 4.2; h E 7.6 14.5 2.6 2; s M 17 19 L 17 8 L 21 9.2; f E 14.6 19.5 2.6 2"},
      {"duplicate", "g Q 8 3.5 12.5 12.5 2; s Q 3.5 8 12.5 12.5 2; s M 9.75 11.5 L 9.75 17 M 7 14.25 L 12.5 14.25"},
      {"reverse", "s M 4 8 L 19 8 M 15.5 4.5 L 19 8 L 15.5 11.5; s M 20 16 L 5 16 M 8.5 12.5 L 5 16 L 8.5 19.5"},
      {"picture", "s Q 3 5 18 14 2; s M 5.5 16.5 L 10 11.5 L 13 14.5 L 15.5 12 L 18.5 16.5; f O 8.5 9 1.6"},
      {"strip", "s Q 2 7 6 10 1.5; s Q 9 7 8 10 1.5; s Q 18 7 4 10 1.5; S W 2 M 14.5 3 L 14.5 21"},
      {"speaker", "f M 4 9.5 L 8 9.5 L 13 5 L 13 19 L 8 14.5 L 4 14.5 Z; s M 16 9 C 17.5 10.5 17.5 13.5 16 15; "
                  "s M 18.5 6.5 C 21.5 9.5 21.5 14.5 18.5 17.5"},
      {"corner", "s R 4 4 16 16; f M 7 17 L 13 17 L 7 11 Z"},
  };
  return t;
}

// drawIcon silently skips an unknown name, so this is the way to find out beforehand whether an
// icon exists.
bool hasIcon(const std::string &name) { return iconTable().count(name) != 0; }

// Collects all path commands of one operation first and paints once at the end, so an operation
// has a single colour and a single line width. A mode letter that matches none of the tests below
// ends up as a stroke in ink.
static void runIconOp(cairo_t *cr, const std::string &op, double scale, Color ink, Color mark) {
  std::istringstream in(op);
  std::string mode;
  in >> mode;
  // Blank text, such as what follows a closing semicolon, is not an error and paints nothing.
  if (mode.empty()) return;
  double width = 2.0;
  cairo_new_path(cr);
  std::string cmd;
  while (in >> cmd) {
    double a[6] = {0, 0, 0, 0, 0, 0};
    auto read = [&in, &a](int n) {
      for (int i = 0; i < n; i++) in >> a[i];
    };
    switch (cmd[0]) {
      case 'M': read(2); cairo_move_to(cr, a[0], a[1]); break;
      case 'L': read(2); cairo_line_to(cr, a[0], a[1]); break;
      case 'C': read(6); cairo_curve_to(cr, a[0], a[1], a[2], a[3], a[4], a[5]); break;
      case 'Z': cairo_close_path(cr); break;
      // The new sub-path prevents a connecting line from the previous point to the start of the
      // circle.
      case 'O': read(3); cairo_new_sub_path(cr); cairo_arc(cr, a[0], a[1], a[2], 0, 2 * M_PI); cairo_close_path(cr); break;
      case 'E':
        read(4);
        // The ellipse is a unit circle drawn under a temporary scale. Cairo transforms points as
        // they are added, so restoring before the stroke keeps the ellipse's shape while the line
        // width stays even all round.
        cairo_save(cr);
        cairo_translate(cr, a[0], a[1]);
        cairo_scale(cr, a[2], a[3]);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_close_path(cr);
        cairo_restore(cr);
        break;
      case 'R': read(4); cairo_rectangle(cr, a[0], a[1], a[2], a[3]); break;
      case 'Q': read(5); roundedRect(cr, Box{a[0], a[1], a[2], a[3]}, a[4]); break;
      // Angles grow clockwise because y points down. The arc from 220 to 500 sweeps 280 degrees,
      // from the upper left over the top and round to the lower left, and stays open.
      case 'A': read(5); cairo_new_sub_path(cr); cairo_arc(cr, a[0], a[1], a[2], a[3] * M_PI / 180, a[4] * M_PI / 180); break;
      // Only stored here and applied at the final stroke, so it covers the whole operation
      // wherever it stands; filled modes ignore it.
      case 'W': read(1); width = a[0]; break;
      // Abandons this operation unpainted; drawIcon still goes on to the icon's remaining ones.
      default: fprintf(stderr, "artwork: bad icon command %s\n", cmd.c_str()); return;
    }
  }
  Color c = ink;
  if (mode == "S" || mode == "F") c = mark;
  // Scales the ink's own alpha instead of replacing it, so an icon in translucent ink keeps the
  // same contrast between its parts: 0.5 becomes 0.21.
  if (mode == "g" || mode == "h") c = withAlpha(ink, ink.a * 0.42);
  if (mode == "w") c = Color{1, 1, 1, 1};
  setColor(cr, c);
  bool fill = mode == "f" || mode == "F" || mode == "h";
  if (fill) {
    cairo_fill(cr);
  } else {
    // The context is scaled by the icon size, and line widths scale with it. Dividing cancels
    // that: at size 12 the scale is 0.5, so width 2 becomes 4 grid units and is drawn 2 pixels
    // wide. Small and large icons thus get equally thick lines.
    cairo_set_line_width(cr, width / scale);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  }
}

void drawIcon(cairo_t *cr, const std::string &name, double cx, double cy, double size, Color ink, Color mark) {
  auto it = iconTable().find(name);
  if (it == iconTable().end()) return;
  double scale = size / 24.0;
  cairo_save(cr);
  // The shift must come before the scale, as it is given in pixels. Grid point (12, 12) then lands
  // on (cx, cy), since 12 * size / 24 is the size / 2 taken off here.
  cairo_translate(cr, cx - size / 2, cy - size / 2);
  cairo_scale(cr, scale, scale);
  std::string ops = it->second;
  size_t start = 0;
  while (start <= ops.size()) {
    size_t end = ops.find(';', start);
    // The last operation has no semicolon after it, so it runs to the end of the text; start then
    // becomes size + 1 and ends the loop.
    if (end == std::string::npos) end = ops.size();
    runIconOp(cr, ops.substr(start, end - start), scale, ink, mark);
    start = end + 1;
  }
  cairo_restore(cr);
}

// --- JPEG --------------------------------------------------------------------------------

int writeJpeg(cairo_surface_t *surface, const std::string &path, int quality) {
  // Finishes any pending drawing, which cairo requires before the pixels are read directly.
  cairo_surface_flush(surface);
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char *data = cairo_image_surface_get_data(surface);
  // Cairo keeps native-endian 32-bit words of premultiplied alpha, red, green, blue; read them
  // as words so the byte order of the machine does not matter, and undo the premultiplication.
  std::vector<unsigned char> rgbBytes((size_t)w * h * 3);
  for (int y = 0; y < h; y++) {
    // Rows are stepped by the stride in bytes, because cairo may pad a row beyond w * 4. The
    // output rows are packed tightly at w * 3.
    const uint32_t *row = (const uint32_t *)(data + (size_t)y * stride);
    unsigned char *out = &rgbBytes[(size_t)y * w * 3];
    for (int x = 0; x < w; x++) {
      uint32_t p = row[x];
      unsigned a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      // Opaque pixels need no change, and fully transparent ones would divide by zero. For the
      // rest, adding a / 2 rounds to nearest: r = 64 at a = 128 gives (16320 + 64) / 128 = 128.
      // The alpha itself is then dropped, as JPEG has no such channel.
      if (a != 0 && a != 255) {
        r = std::min(255u, (r * 255 + a / 2) / a);
        g = std::min(255u, (g * 255 + a / 2) / a);
        b = std::min(255u, (b * 255 + a / 2) / a);
      }
      out[3 * x] = (unsigned char)r;
      out[3 * x + 1] = (unsigned char)g;
      out[3 * x + 2] = (unsigned char)b;
    }
  }
  tjhandle tj = tjInitCompress();
  if (!tj) return 0;
  // A null pointer with size 0 lets TurboJPEG allocate the output buffer itself, which is why it
  // is released with tjFree below.
  unsigned char *jpeg = nullptr;
  unsigned long size = 0;
  // 4:4:4 sampling keeps colour at full resolution, so thin coloured lines and small text do not
  // bleed into their surroundings.
  int rc = tjCompress2(tj, rgbBytes.data(), w, w * 3, h, TJPF_RGB, &jpeg, &size, TJSAMP_444, quality,
                       TJFLAG_ACCURATEDCT);
  int ok = 0;
  if (rc == 0) {
    FILE *f = fopen(path.c_str(), "wb");
    if (f) {
      ok = fwrite(jpeg, 1, size, f) == size;
      // fclose stands first so that the file is closed even after a short write. Its result counts
      // because buffered data may only reach the disk, and fail, at this point.
      ok = (fclose(f) == 0) && ok;
    }
  }
  if (!ok) fprintf(stderr, "artwork: cannot write %s\n", path.c_str());
  tjFree(jpeg);
  tjDestroy(tj);
  return ok;
}

}  // namespace artwork

// Cairo under the drawing tools. Cairo keeps B,G,R,A premultiplied while our buffers hold
// A,R,G,B straight, so shapes are rendered as coverage into an A8 mask and copied into the
// buffer by our own loop, which also keeps the buffer's row padding untouched.

#include "frameedit/bitmap_context.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "settings/SUtility.h"

struct TAVBitmapContext {
  GWorldPtr target;         // the buffer painted into
  int width, height;        // its size
  cairo_surface_t *mask;    // coverage of the shape being drawn
  cairo_t *cr;              // draws into mask
  FT_Library ft;            // for the interface font, NULL when it did not load
  FT_Face face;
  cairo_font_face_t *font;  // the interface font, or NULL for Cairo's own choice
};

TAVBitmapContext *TAVBitmap_create(GWorldPtr target) {
  if (!target || !target->baseAddr) return nullptr;
  int w = TAV_getGWorldWidth(target), h = TAV_getGWorldHeight(target);
  cairo_surface_t *mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    fprintf(stderr, "draw: cannot make a drawing context of %d x %d\n", w, h);
    return nullptr;
  }
  TAVBitmapContext *c = new TAVBitmapContext();
  c->target = target;
  c->width = w;
  c->height = h;
  c->mask = mask;
  c->cr = cairo_create(mask);
  cairo_set_antialias(c->cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgba(c->cr, 0, 0, 0, 1);
  char path[1024];
  TAV_resourceFilePath("arial.ttf", path);
  if (FT_Init_FreeType(&c->ft) == 0) {
    if (FT_New_Face(c->ft, path, 0, &c->face) == 0) {
      c->font = cairo_ft_font_face_create_for_ft_face(c->face, 0);
    } else {
      c->face = nullptr;
      fprintf(stderr, "draw: cannot load the font %s\n", path);
    }
  } else {
    c->ft = nullptr;
  }
  if (c->font) cairo_set_font_face(c->cr, c->font);
  else cairo_select_font_face(c->cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_font_options_t *options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
  cairo_set_font_options(c->cr, options);
  cairo_font_options_destroy(options);
  return c;
}

void TAVBitmap_release(TAVBitmapContext *c) {
  if (!c) return;
  cairo_destroy(c->cr);
  cairo_surface_destroy(c->mask);
  if (c->font) cairo_font_face_destroy(c->font);  // before the face it renders from
  if (c->face) FT_Done_Face(c->face);
  if (c->ft) FT_Done_FreeType(c->ft);
  delete c;
}

// Keeps coordinates where Cairo's fixed-point arithmetic is exact; a history file may hold
// anything.
static double sane(double v) {
  if (!std::isfinite(v)) return 0;
  return std::max(-1e5, std::min(1e5, v));
}

struct Box {
  int x0, y0, x1, y1;  // device pixels, x1 and y1 exclusive
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

static Box clip_box(TAVBitmapContext *c, double x0, double y0, double x1, double y1) {
  Box b;
  b.x0 = std::max(0, (int)std::floor(x0) - 1);
  b.y0 = std::max(0, (int)std::floor(y0) - 1);
  b.x1 = std::min(c->width, (int)std::ceil(x1) + 1);
  b.y1 = std::min(c->height, (int)std::ceil(y1) + 1);
  return b;
}

static void clear_mask(TAVBitmapContext *c, const Box &b) {
  cairo_surface_flush(c->mask);
  unsigned char *data = cairo_image_surface_get_data(c->mask);
  int stride = cairo_image_surface_get_stride(c->mask);
  for (int y = b.y0; y < b.y1; ++y) std::memset(data + (long)y * stride + b.x0, 0, b.x1 - b.x0);
  cairo_surface_mark_dirty_rectangle(c->mask, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
}

// Copies the mask's coverage in the box into the buffer: the colour, opaque, or all zero.
static void apply(TAVBitmapContext *c, const Box &b, bool erase, int color) {
  cairo_surface_flush(c->mask);
  const unsigned char *data = cairo_image_surface_get_data(c->mask);
  int stride = cairo_image_surface_get_stride(c->mask);
  unsigned char px[4] = {255, (unsigned char)(color >> 16), (unsigned char)(color >> 8), (unsigned char)color};
  if (erase) std::memset(px, 0, 4);
  GWorldPtr t = c->target;
  for (int y = b.y0; y < b.y1; ++y) {
    const unsigned char *m = data + (long)y * stride;
    unsigned char *row = t->baseAddr + (long)y * t->rowBytes;
    for (int x = b.x0; x < b.x1; ++x)
      if (m[x] >= 128) std::memcpy(row + 4 * x, px, 4);
  }
}

// Renders the current path (filled and/or stroked) and paints it.
static void finish(TAVBitmapContext *c, bool fill, bool stroke, bool erase, int color) {
  double ex0 = 1e9, ey0 = 1e9, ex1 = -1e9, ey1 = -1e9, a, b, d, e;
  if (fill) {
    cairo_fill_extents(c->cr, &a, &b, &d, &e);
    ex0 = std::min(ex0, a), ey0 = std::min(ey0, b), ex1 = std::max(ex1, d), ey1 = std::max(ey1, e);
  }
  if (stroke) {
    cairo_stroke_extents(c->cr, &a, &b, &d, &e);
    ex0 = std::min(ex0, a), ey0 = std::min(ey0, b), ex1 = std::max(ex1, d), ey1 = std::max(ey1, e);
  }
  Box box = clip_box(c, ex0, ey0, ex1, ey1);
  if (box.empty()) {
    cairo_new_path(c->cr);
    return;
  }
  clear_mask(c, box);
  if (fill && stroke) {
    cairo_fill_preserve(c->cr);
    cairo_stroke(c->cr);
  } else if (fill) {
    cairo_fill(c->cr);
  } else {
    cairo_stroke(c->cr);
  }
  apply(c, box, erase, color);
}

// y up to Cairo's y down.
static double dy(TAVBitmapContext *c, double y) { return c->height - sane(y); }

static void set_width(TAVBitmapContext *c, double width) {
  cairo_set_line_width(c->cr, std::max(0.0, std::min(1e5, std::isfinite(width) ? width : 0)));
}

void TAVBitmap_segment(TAVBitmapContext *c, double x0, double y0, double x1, double y1,
                       double width, int roundCaps, int color) {
  if (!c) return;
  set_width(c, width);
  cairo_set_line_cap(c->cr, roundCaps ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(c->cr, CAIRO_LINE_JOIN_MITER);
  cairo_move_to(c->cr, sane(x0), dy(c, y0));
  cairo_line_to(c->cr, sane(x1), dy(c, y1));
  finish(c, false, true, false, color);
}

void TAVBitmap_erase(TAVBitmapContext *c, double x0, double y0, double x1, double y1, double width) {
  if (!c) return;
  set_width(c, width);
  cairo_set_line_cap(c->cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(c->cr, sane(x0), dy(c, y0));
  cairo_line_to(c->cr, sane(x1), dy(c, y1));
  finish(c, false, true, true, 0);
}

void TAVBitmap_rect(TAVBitmapContext *c, double x, double y, double w, double h, double width,
                    int fill, int color) {
  if (!c) return;
  set_width(c, width);
  cairo_set_line_join(c->cr, CAIRO_LINE_JOIN_MITER);
  double x0 = sane(x), y0 = sane(y), x1 = sane(x + w), y1 = sane(y + h);
  cairo_rectangle(c->cr, x0, dy(c, y0), x1 - x0, -(y1 - y0));
  finish(c, fill != 0, true, false, color);
}

void TAVBitmap_ellipse(TAVBitmapContext *c, double x, double y, double w, double h, double width,
                       int fill, int color) {
  if (!c) return;
  double x0 = sane(x), y0 = sane(y), x1 = sane(x + w), y1 = sane(y + h);
  if (x0 == x1 || y0 == y1) {  // a flat ellipse is its own diameter
    TAVBitmap_rect(c, x0, y0, x1 - x0, y1 - y0, width, 0, color);
    return;
  }
  set_width(c, width);
  cairo_save(c->cr);
  cairo_translate(c->cr, (x0 + x1) / 2, c->height - (y0 + y1) / 2);
  cairo_scale(c->cr, std::fabs(x1 - x0) / 2, std::fabs(y1 - y0) / 2);
  cairo_new_sub_path(c->cr);
  cairo_arc(c->cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(c->cr);
  cairo_restore(c->cr);  // the line width is taken in pixels, not in the unit circle
  finish(c, fill != 0, true, false, color);
}

void TAVBitmap_character(TAVBitmapContext *c, int code, double x, double y, double size,
                         int color, double *nx, double *ny) {
  if (nx) *nx = x;
  if (ny) *ny = y;
  if (!c || code < 32 || code > 255 || code == 127) return;
  char utf8[3] = {0, 0, 0};
  if (code < 128) {
    utf8[0] = (char)code;
  } else {  // Latin-1 to UTF-8
    utf8[0] = (char)(0xC0 | (code >> 6));
    utf8[1] = (char)(0x80 | (code & 0x3F));
  }
  size = std::max(1.0, std::min(2000.0, std::isfinite(size) ? size : 1));
  cairo_set_font_size(c->cr, size);
  double px = sane(x), py = dy(c, y);
  cairo_text_extents_t te;
  cairo_text_extents(c->cr, utf8, &te);
  Box box = clip_box(c, px + std::min(0.0, te.x_bearing) - 2, py + te.y_bearing - 2,
                     px + std::max(te.x_advance, te.x_bearing + te.width) + 2, py + te.y_bearing + te.height + 2);
  cairo_move_to(c->cr, px, py);
  if (!box.empty()) {
    clear_mask(c, box);
    cairo_show_text(c->cr, utf8);
    apply(c, box, false, color);
  } else {
    cairo_rel_move_to(c->cr, te.x_advance, te.y_advance);
  }
  double cx, cy;
  cairo_get_current_point(c->cr, &cx, &cy);
  cairo_new_path(c->cr);
  if (nx) *nx = cx;
  if (ny) *ny = c->height - cy;
}

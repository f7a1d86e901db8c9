// Text masks through Cairo with a FreeType face loaded from a file. Faces are kept per path:
// a stamp is drawn on every time-lapse frame.
#include "media/text_mask.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

// Measures text on a tiny Cairo surface, or draws it on a full one and copies the rows into the
// caller's mask. Both entry points take this lock before face_for, whose library handle and face
// map are shared, and keep it while they use the face. A font that fails to load is not
// remembered, so the next call tries the file again.
static std::mutex g_fontLock;

static cairo_font_face_t *face_for(const char *path) {
  static FT_Library library = nullptr;
  static std::map<std::string, cairo_font_face_t *> faces;
  if (!path) return nullptr;
  auto it = faces.find(path);
  if (it != faces.end()) return it->second;
  if (!library && FT_Init_FreeType(&library) != 0) return nullptr;
  FT_Face ft = nullptr;
  if (FT_New_Face(library, path, 0, &ft) != 0) {
    fprintf(stderr, "text: cannot load font %s\n", path);
    return nullptr;
  }
  cairo_font_face_t *face = cairo_ft_font_face_create_for_ft_face(ft, 0);
  faces[path] = face;  // kept for the life of the process, with its FreeType face
  return face;
}

static void set_font(cairo_t *cr, cairo_font_face_t *face, double size) {
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, size);
}

double MEDIA_textWidth(const char *fontPath, double size, const char *text) {
  std::lock_guard<std::mutex> hold(g_fontLock);
  cairo_font_face_t *face = face_for(fontPath);
  if (!face) return -1;
  // Cairo measures only through a context, and a context needs a surface; nothing is drawn, so one
  // pixel is enough.
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t *cr = cairo_create(s);
  set_font(cr, face, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text ? text : "", &e);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  // The advance, not the inked width, so trailing spaces count.
  return e.x_advance;
}

int MEDIA_drawTextMask(const char *fontPath, double size, const char *text, double x, double y,
                       uint8_t *mask, int width, int height, long rowBytes) {
  // Cleared before the font is looked up, so a failure leaves an empty mask. Bytes past width in a
  // row are not touched.
  for (int r = 0; r < height; r++) memset(mask + r * rowBytes, 0, (size_t)width);
  std::lock_guard<std::mutex> hold(g_fontLock);
  cairo_font_face_t *face = face_for(fontPath);
  if (!face) return 0;
  int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return 0;
  }
  cairo_t *cr = cairo_create(s);
  set_font(cr, face, size);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  // With height 100 and y 10 the baseline falls on row 90.
  cairo_move_to(cr, x, height - y);  // Cairo's y runs down from the top
  cairo_show_text(cr, text ? text : "");
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const uint8_t *src = cairo_image_surface_get_data(s);
  // Copied row by row because Cairo pads its rows: width 5 has a stride of 8, whatever rowBytes
  // is.
  for (int r = 0; r < height; r++) memcpy(mask + r * rowBytes, src + r * stride, (size_t)width);
  cairo_surface_destroy(s);
  return 1;
}

// Drawing helpers of the artwork generator: colours, rounded shapes, text with the interface
// font family, line icons, and the JPEG writer. Everything works in image pixels (y down).
#pragma once
#include <cairo.h>

#include <string>

namespace artwork {

struct Color {
  double r, g, b, a;
};
Color rgb(unsigned hex, double alpha = 1.0);
Color mix(Color from, Color to, double t);
Color withAlpha(Color c, double alpha);
void setColor(cairo_t *cr, Color c);

struct Box {
  double x, y, w, h;
};
// A frame in screen units (origin bottom-left, y up) as a box in image pixels.
Box imageBox(double x, double y, double w, double h);
Box inset(Box b, double d);
Box offset(Box b, double dx, double dy);

void roundedRect(cairo_t *cr, Box b, double radius);
// Radii per corner: top-left, top-right, bottom-right, bottom-left.
void roundedRect4(cairo_t *cr, Box b, double tl, double tr, double br, double bl);
void fillRect(cairo_t *cr, double x, double y, double w, double h, Color c);
void fillRounded(cairo_t *cr, Box b, double radius, Color c);
void fillVertical(cairo_t *cr, Box b, double radius, Color top, Color bottom);
void strokeRounded(cairo_t *cr, Box b, double radius, Color c, double width);
// A soft drop shadow that stays inside `depth` pixels right and below the box.
void dropShadow(cairo_t *cr, Box b, double radius, int depth, double strength = 1.0);
// A dark line along the inside top edge, the look of a well or a pressed face.
void innerShadow(cairo_t *cr, Box b, double radius, double strength);

// Fonts: Liberation Sans regular and bold, loaded once through FreeType.
bool loadFonts(const std::string &fontDir);
void releaseFonts();
double textWidth(cairo_t *cr, const std::string &text, double size, bool bold);
void drawText(cairo_t *cr, const std::string &text, double x, double baseline, double size, bool bold,
              Color c);
// Centred on (cx, cy), cy being the middle of the capital height.
void drawTextCentered(cairo_t *cr, const std::string &text, double cx, double cy, double size, bool bold,
                      Color c);

// Line icons on a 24 x 24 grid, scaled into a square of `size` pixels centred on (cx, cy).
// `ink` strokes and fills the icon; `mark` is the signal colour some icons use (snap, record).
bool hasIcon(const std::string &name);
void drawIcon(cairo_t *cr, const std::string &name, double cx, double cy, double size, Color ink,
              Color mark);

// Writes an image surface as a baseline JPEG. Returns 1 on success, 0 on failure.
int writeJpeg(cairo_surface_t *surface, const std::string &path, int quality);

}  // namespace artwork

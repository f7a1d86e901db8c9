// Draws the installer's pictures: the sidebar dots, the window background and the
// success and caution images of the summary.
//   installer_art <output folder>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <string>

// Draws six small PNG pictures with cairo into the folder named by the only argument. Each picture
// function creates its own surface, paints it from back to front, destroys the context and passes
// the surface to save, which writes and frees it. The background also uses frame_strip, which
// builds its shapes with rounded_rect. Success travels back as a bool, and main turns it into the
// exit code.
static const double PI = 3.14159265358979323846;

// Takes over the surface and destroys it whether or not the write worked, so callers must not
// touch it afterwards. The folder must already exist. A surface that cairo could not create makes
// the write fail too, which is why the callers do not check for it.
static bool save(cairo_surface_t *s, const std::string &dir, const char *name) {
  std::string path = dir + "/" + name;
  cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
  if (st != CAIRO_STATUS_SUCCESS) {
    fprintf(stderr, "installer_art: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// Only adds to the current path, so several rectangles can be filled in one go. cairo joins the
// four arcs with straight lines, which become the sides. The new sub-path prevents a stray line
// from the previous shape. r should be at most half the shorter side.
static void rounded_rect(cairo_t *cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, PI / 2, PI);
  cairo_arc(cr, x + r, y + r, r, PI, 3 * PI / 2);
  cairo_close_path(cr);
}

// A 12-point dot with a soft highlight, so the steps read as buttons-to-be.
static bool dot(const std::string &dir, const char *name, double r, double g, double b, double rim) {
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 12, 12);
  cairo_t *cr = cairo_create(s);
  // The inner circle sits up and to the left of the middle, which puts the highlight there.
  cairo_pattern_t *p = cairo_pattern_create_radial(4.5, 4, 1, 6, 6, 6);
  // Lightened channels are capped at 1: a blue of 0.88 would otherwise become 1.23.
  cairo_pattern_add_color_stop_rgb(p, 0, std::fmin(r + 0.35, 1), std::fmin(g + 0.35, 1), std::fmin(b + 0.35, 1));
  cairo_pattern_add_color_stop_rgb(p, 1, r, g, b);
  cairo_arc(cr, 6, 6, 5, 0, 2 * PI);
  cairo_set_source(cr, p);
  // Keeps the circle's path for the rim stroke below. Radius 5 plus half the line width is 5.5,
  // just inside the 12-pixel image.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  cairo_set_source_rgba(cr, r * rim, g * rim, b * rim, 1);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_destroy(cr);
  return save(s, dir, name);
}

static void frame_strip(cairo_t *cr, double x, double y, double w, double h, double alpha) {
  // A strip of film with sprocket holes and three frames.
  cairo_save(cr);
  rounded_rect(cr, x, y, w, h, 6);
  cairo_set_source_rgba(cr, 0.20, 0.20, 0.22, alpha);
  cairo_fill(cr);
  // The film's measures follow from its height: 70 gives holes of 6.3, and with a width of 230 the
  // loop places 16 along each edge.
  double hole = h * 0.09;
  for (double hx = x + hole; hx < x + w - hole; hx += hole * 2.2) {
    rounded_rect(cr, hx, y + hole * 0.6, hole, hole, 1.5);
    rounded_rect(cr, hx, y + h - hole * 1.6, hole, hole, 1.5);
  }
  // Holes and frames are more opaque than the film, or they would hardly show on it: an alpha of
  // 0.10 becomes 0.14 and 0.16.
  cairo_set_source_rgba(cr, 0.96, 0.95, 0.92, alpha * 1.4);
  cairo_fill(cr);
  // Three frames with four gaps of 8: a width of 230 leaves 198, so each frame is 66 wide.
  double fw = (w - 4 * 8) / 3, fy = y + hole * 2.2, fh = h - hole * 4.4;
  const double tint[3][3] = {{0.30, 0.55, 0.85}, {0.35, 0.70, 0.45}, {0.95, 0.78, 0.25}};
  for (int i = 0; i < 3; i++) {
    rounded_rect(cr, x + 8 + i * (fw + 8), fy, fw, fh, 3);
    cairo_set_source_rgba(cr, tint[i][0], tint[i][1], tint[i][2], alpha * 1.6);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

static bool background(const std::string &dir) {
  const int W = 637, H = 448;
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t *cr = cairo_create(s);
  cairo_pattern_t *p = cairo_pattern_create_linear(0, 0, 0, H);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.985, 0.978, 0.96);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.93, 0.915, 0.88);
  cairo_rectangle(cr, 0, 0, W, H);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // A thin accent line between the caption and the content box.
  cairo_rectangle(cr, 186, 32, W - 186 - 22, 1.5);
  cairo_set_source_rgba(cr, 0.25, 0.50, 0.85, 0.55);
  cairo_fill(cr);
  // Film strips fading into the bottom-left corner, under the list of steps.
  cairo_save(cr);
  // Moves the origin first and then turns around it; the negative angle tilts the strip up to the
  // right. Its y of -70 places it above that origin. The save and restore keep the turn from
  // reaching the second strip.
  cairo_translate(cr, -30, H - 40);
  cairo_rotate(cr, -0.42);
  frame_strip(cr, 0, -70, 230, 70, 0.10);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, 10, H + 30);
  cairo_rotate(cr, -0.18);
  frame_strip(cr, 0, -60, 200, 56, 0.07);
  cairo_restore(cr);
  cairo_destroy(cr);
  return save(s, dir, "Background.png");
}

static bool success(const std::string &dir) {
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  cairo_t *cr = cairo_create(s);
  // This disc lies 2 pixels lower than the green one, so only a crescent of shadow shows beneath
  // it.
  cairo_arc(cr, 32, 33, 28, 0, 2 * PI);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
  cairo_fill(cr);
  cairo_pattern_t *p = cairo_pattern_create_linear(0, 4, 0, 60);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.42, 0.80, 0.45);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.18, 0.58, 0.26);
  cairo_arc(cr, 32, 31, 28, 0, 2 * PI);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 7);
  cairo_move_to(cr, 19, 32);
  cairo_line_to(cr, 28, 41);
  cairo_line_to(cr, 45, 22);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_stroke(cr);
  cairo_destroy(cr);
  return save(s, dir, "Success.png");
}

static bool caution(const std::string &dir) {
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  cairo_t *cr = cairo_create(s);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 32, 7);
  cairo_line_to(cr, 59, 55);
  cairo_line_to(cr, 5, 55);
  cairo_close_path(cr);
  cairo_pattern_t *p = cairo_pattern_create_linear(0, 7, 0, 55);
  cairo_pattern_add_color_stop_rgb(p, 0, 1.0, 0.86, 0.35);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.95, 0.68, 0.10);
  cairo_set_source(cr, p);
  cairo_set_line_width(cr, 6);
  // Stroking with the fill's own gradient rounds the triangle's corners and grows it by 3 on each
  // side. The path is kept for the fill.
  cairo_stroke_preserve(cr);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 6);
  cairo_move_to(cr, 32, 23);
  cairo_line_to(cr, 32, 38);
  cairo_stroke(cr);
  // The bar's round cap ends at 41 and the dot begins at 43.4, so a narrow gap stays between them.
  cairo_arc(cr, 32, 47, 3.6, 0, 2 * PI);
  cairo_fill(cr);
  cairo_destroy(cr);
  return save(s, dir, "Caution.png");
}

// Exit code 2 means wrong arguments, 1 a picture that could not be written and 0 success.
int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: installer_art <output folder>\n");
    return 2;
  }
  std::string dir(argv[1]);
  // The chain stops at the first failure; pictures already written stay in the folder.
  bool ok = dot(dir, "DotBlue.png", 0.16, 0.45, 0.88, 0.7) && dot(dir, "DotGray.png", 0.52, 0.52, 0.54, 0.75) &&
            dot(dir, "DotGrayDisabled.png", 0.80, 0.80, 0.81, 0.85) && background(dir) && success(dir) && caution(dir);
  return ok ? 0 : 1;
}

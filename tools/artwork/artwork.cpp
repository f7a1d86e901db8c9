// Screen artwork generator. Draws the normal, pressed and hover pictures of the six screens
// and the audio screen's lit meters from the screens' layout tables, and writes them as
// 800 x 600 JPEG files into the resource folder:
//   dax-artwork <output folder> [<font folder>]
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "draw.h"
#include "screen_tables.h"
#include "views.h"

#ifndef TAV_ARTWORK_FONT_DIR
#define TAV_ARTWORK_FONT_DIR "/usr/share/fonts/truetype/liberation2"
#endif

namespace artwork {
namespace {

void card(cairo_t *cr, Box b, double radius, Color fill) {
  dropShadow(cr, b, radius, 2, 0.6);
  fillRounded(cr, b, radius, fill);
  strokeRounded(cr, b, radius, ink::kBorder, 1);
}

// A panel's heading printed into the artwork, for groups whose views carry no title.
void caption(cairo_t *cr, const std::string &text, double x, double baseline) {
  drawText(cr, text, x, baseline, 11, true, ink::kTextSoft);
}

// Background shared by the four tab screens: the header with the tab bar, the viewer card on
// the left, the tab's own card on the right and the timeline band at the bottom.
void paintTabScreenGround(cairo_t *cr, const PaintContext &ctx) {
  fillRect(cr, 0, 0, 800, 600, ink::kGround);
  // Header band with a hairline under it.
  fillRect(cr, 0, 0, 800, 37, rgb(0xE2DCD0));
  fillRect(cr, 0, 36, 800, 1, rgb(0xCFC6B6));
  // The project buttons sit in a small tray; the program prints the project's name on the
  // plate beside it.
  fillRounded(cr, Box{3, 2, 114, 30}, 8, rgb(0xD9D2C4));
  fillRounded(cr, Box{118, 3, 272, 29}, 7, rgb(0xEDE8DE));
  strokeRounded(cr, Box{118, 3, 272, 29}, 7, rgb(0xD3CABA), 1);
  // Viewer and transport.
  card(cr, Box{3, 40, 394, 396}, 8, ink::kPaper);
  // The tab's own controls.
  card(cr, Box{403, 40, 394, 396}, 8, ink::kPaper);
  // Timeline band.
  fillRect(cr, 0, 437, 800, 163, rgb(0xE1DBCF));
  fillRect(cr, 0, 437, 800, 1, rgb(0xCFC6B6));
  // Zoom: small and large marks either side of the zoom slider.
  drawIcon(cr, "minus", 677, 589, 11, ink::kTextSoft, ink::kTextSoft);
  drawIcon(cr, "plus", 786, 589, 11, ink::kTextSoft, ink::kTextSoft);
  // The lanes sit on a dark bed, so the one-unit gaps between them read as seams.
  fillRect(cr, 0, 452, 800, 110, rgb(0x17191C));
}

void paintSnapshotGround(cairo_t *cr, const PaintContext &ctx) {
  caption(cr, "ONION SKIN", 617, 347);
  // Opacity from faint to solid either side of its slider.
  fillRounded(cr, Box{620, 410, 10, 10}, 5, withAlpha(ink::kText, 0.25));
  fillRounded(cr, Box{752, 410, 10, 10}, 5, ink::kText);
}

void paintTimelapseGround(cairo_t *cr, const PaintContext &ctx) {
  // The settings beside the start button.
  fillRounded(cr, Box{588, 292, 200, 122}, 6, rgb(0xEFEBE2));
  strokeRounded(cr, Box{588, 292, 200, 122}, 6, rgb(0xDDD5C6), 1);
}

void paintAudioGround(cairo_t *cr, const PaintContext &ctx) {
  // Track properties, with a loudness mark at the loud end of the volume slider.
  fillRounded(cr, Box{444, 236, 334, 94}, 6, rgb(0xEFEBE2));
  strokeRounded(cr, Box{444, 236, 334, 94}, 6, rgb(0xDDD5C6), 1);
  drawIcon(cr, "speaker", 758, 313, 16, ink::kTextSoft, ink::kTextSoft);
}

void paintManagerGround(cairo_t *cr, const PaintContext &ctx) {
  Color inner = rgb(0xEFEBE2), edge = rgb(0xDDD5C6);
  // Selection read-out, templates, frame durations and the frame operations.
  // The program prints each group's heading just above its panel.
  for (Box b : {Box{414, 86, 374, 62}, Box{414, 169, 150, 80}, Box{594, 169, 194, 80}}) {
    fillRounded(cr, b, 6, inner);
    strokeRounded(cr, b, 6, edge, 1);
  }
  caption(cr, "FRAMES", 424, 273);
  caption(cr, "AUDIO", 667, 273);
}

void paintSplashGround(cairo_t *cr, const PaintContext &ctx) {
  fillRect(cr, 0, 0, 800, 600, ink::kGround);
  // Title with a small film-frame mark in the studio's three primary colours.
  Box mark{78, 88, 64, 48};
  fillRounded(cr, mark, 8, rgb(0x2B2D31));
  const unsigned dots[3] = {0x2F6FD0, 0x2E9B4E, 0xE2A400};
  for (int i = 0; i < 3; i++) fillRounded(cr, Box{mark.x + 9 + i * 17, mark.y + 17, 12, 14}, 3, rgb(dots[i]));
  for (int i = 0; i < 5; i++) {
    fillRounded(cr, Box{mark.x + 6 + i * 11.5, mark.y + 5, 6, 5}, 1.5, rgb(0xE9E4DA));
    fillRounded(cr, Box{mark.x + 6 + i * 11.5, mark.y + 38, 6, 5}, 1.5, rgb(0xE9E4DA));
  }
  drawText(cr, "DAX Animation", 156, 124, 38, true, ink::kText);
  drawText(cr, "Make stop-motion and time-lapse movies", 158, 150, 15, false, ink::kTextSoft);
  // The recent projects card.
  card(cr, Box{362, 172, 372, 276}, 10, ink::kPaper);
  // A film strip along the bottom, each frame in a soft tint.
  Box strip{0, 500, 800, 56};
  fillRect(cr, strip.x, strip.y, strip.w, strip.h, rgb(0x2B2D31));
  const unsigned tints[5] = {0x9DB8E6, 0xA5D3AE, 0xF0D68A, 0xC3B3E6, 0xF2B98F};
  for (int i = 0; i < 12; i++) {
    Box f{6.0 + i * 66.5, strip.y + 12, 60, 32};
    fillRounded(cr, f, 3, withAlpha(rgb(tints[i % 5]), 0.85));
  }
  for (double x = 4; x < 800; x += 16) {
    fillRounded(cr, Box{x, strip.y + 3, 8, 6}, 1.5, ink::kGround);
    fillRounded(cr, Box{x, strip.y + 47, 8, 6}, 1.5, ink::kGround);
  }
}

void paintFrameEditGround(cairo_t *cr, const PaintContext &ctx) {
  fillRect(cr, 0, 0, 800, 600, ink::kGround);
  // Tools and chroma key down the left, the reflect buttons under them, and the frame's
  // own controls under the viewer.
  card(cr, Box{3, 3, 146, 512}, 8, ink::kPaper);
  card(cr, Box{3, 524, 146, 48}, 8, ink::kPaper);
  card(cr, Box{150, 489, 646, 83}, 8, ink::kPaper);
  for (double x : {272.0, 520.0, 648.0}) {
    fillRect(cr, x, 497, 1, 67, ink::kBorder);
  }
  // Section rules under the left column's headings.
  for (double y : {24.0, 110.0, 184.0, 343.0}) {
    fillRect(cr, 12, y, 128, 1, ink::kBorder);
  }
  // Beside the brush slider, a wedge from the thinnest width at the top to the thickest.
  cairo_move_to(cr, 41, 210);
  cairo_line_to(cr, 42.5, 210);
  cairo_line_to(cr, 49, 285);
  cairo_line_to(cr, 41, 285);
  cairo_close_path(cr);
  setColor(cr, withAlpha(ink::kText, 0.55));
  cairo_fill(cr);
  // The viewer's surround.
  fillRounded(cr, Box{151, 2, 646, 486}, 8, rgb(0xD8D1C3));
}

void paintGround(cairo_t *cr, const ScreenTable &s, const PaintContext &ctx) {
  switch (s.id) {
    case SCREEN_SPLASH: paintSplashGround(cr, ctx); return;
    case SCREEN_FRAMEEDIT: paintFrameEditGround(cr, ctx); return;
    default: break;
  }
  paintTabScreenGround(cr, ctx);
  if (s.id == SCREEN_SNAPSHOT) paintSnapshotGround(cr, ctx);
  if (s.id == SCREEN_TIMELAPSE) paintTimelapseGround(cr, ctx);
  if (s.id == SCREEN_AUDIO) paintAudioGround(cr, ctx);
  if (s.id == SCREEN_MANAGER) paintManagerGround(cr, ctx);
}

int renderPicture(const ScreenTable &s, PictureState st, const std::string &path) {
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
  cairo_t *cr = cairo_create(surface);
  PaintContext ctx{s.id, s.currentTab, screenAccent(s.id)};
  paintGround(cr, s, ctx);
  for (const PlacedView &v : placeViews(s)) paintView(cr, v, st, ctx);
  cairo_destroy(cr);
  int ok = writeJpeg(surface, path, 93);
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace
}  // namespace artwork

int main(int argc, char **argv) {
  using namespace artwork;
  if (argc < 2) {
    fprintf(stderr, "usage: %s <output folder> [<font folder>]\n", argv[0]);
    return 2;
  }
  std::string out = argv[1];
  std::string fonts = argc > 2 ? argv[2] : TAV_ARTWORK_FONT_DIR;
  if (!loadFonts(fonts)) return 1;
  struct {
    PictureState state;
    const char *suffix;
  } states[3] = {{STATE_NORMAL, "normal"}, {STATE_ACTIVE, "active"}, {STATE_HOVER, "hover"}};
  int ok = 1;
  for (const ScreenTable &s : kScreens)
    for (auto &st : states) ok &= renderPicture(s, st.state, out + "/" + s.prefix + "_" + st.suffix + ".jpg");
  ok &= renderPicture(kScreens[SCREEN_AUDIO], STATE_LIT, out + "/audio_meters.jpg");
  releaseFonts();
  return ok ? 0 : 1;
}

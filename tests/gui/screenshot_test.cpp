// One small screen drawn the way the studio draws: artwork cut from full-screen
// pictures by the standard handler, a centred button title, a heading and a tool-tip.
// The picture is left in test-output/gui/helpers.png for a person to look at.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"
#include "support/gl_context.h"
#include "support/test_util.h"
#include "screen_fixture.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
};

const Rgb kPaper = {0xF4, 0xF1, 0xEA};
const Rgb kViewer = {0x1E, 0x1E, 0x1E};
const Rgb kButton = {0xFF, 0xFF, 0xFF};
const Rgb kButtonHover = {0xDD, 0xEB, 0xFF};
const Rgb kShadow = {0xC4, 0xBE, 0xB2};
const Rgb kShadowHover = {0x9F, 0xB4, 0xD6};
const Rgb kRing = {0x2F, 0x6F, 0xD0};

const TAVRect kButtonFrame = {300, 300, 160, 48};
const int kShadowMargin = 5;

// A full-screen picture as the artwork generator would paint it: the paper, a dark
// viewer, and the button with its drop shadow (row 0 is the top of the picture).
GLuint make_artwork(bool hover) {
  std::vector<uint8_t> px(800 * 600 * 4);
  auto inside = [](int x, int y, float l, float b, float w, float h) {
    return x >= l && x < l + w && y >= b && y < b + h;
  };
  const TAVRect f = kButtonFrame;
  for (int row = 0; row < 600; ++row)
    for (int x = 0; x < 800; ++x) {
      const int y = 599 - row;  // screen y of this picture row
      Rgb c = kPaper;
      if (inside(x, y, 40, 80, 360, 190)) c = kViewer;
      if (inside(x, y, f.x + 1, f.y - kShadowMargin, f.width + kShadowMargin - 1, f.height))
        c = hover ? kShadowHover : kShadow;
      if (inside(x, y, f.x, f.y, f.width, f.height)) {
        c = hover ? kButtonHover : kButton;
        const bool edge = !inside(x, y, f.x + 2, f.y + 2, f.width - 4, f.height - 4);
        if (hover && edge) c = kRing;
      }
      uint8_t *p = &px[(size_t)(row * 800 + x) * 4];
      p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = 255;
    }
  return guitest::screen_picture(px);
}

const char *kTip = "Take a picture with the camera";
int gToolTipOn = 0;
TAVPoint gToolTipAt = {0, 0};

void RootCallback(TAVView *view, TAVEvent *event) {
  StandardSnapshotViewCallback(view, event);
  TAVDocument *doc = event->document;
  if (event->code == TAV_EVENT_DRAW) {
    glColor4f(0.1f, 0.1f, 0.1f, 1);
    glPushMatrix();
    glTranslatef(40, 560, 0);
    glPrint(doc->font, "DAX Animation %d.%d", 1, 0);
    glPopMatrix();
  } else if (event->code == TAV_EVENT_DRAW_END) {
    TAVToolTipState tip = {kTip, 100, &gToolTipOn, &gToolTipAt, doc->mouse};
    if (TAV_updateToolTip(tip, 103)) TAV_drawToolTip(doc->font, kTip, gToolTipAt);
  }
}

void ButtonCallback(TAVView *view, TAVEvent *event) {
  StandardSnapshotViewCallback(view, event);
  if (event->code == TAV_EVENT_DRAW) glPrintTitle(event->document->font, view, 1);
}

void expect_near(const daxtest::GLContext &gl, int x, int y, Rgb want, int tolerance = 1) {
  uint8_t p[3];
  gl.pixel(x, y, p);
  EXPECT_NEAR(p[0], want.r, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(p[1], want.g, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(p[2], want.b, tolerance) << "at " << x << "," << y;
}

int dark_pixels(const daxtest::GLContext &gl, int x0, int y0, int x1, int y1) {
  std::vector<uint8_t> rgb = gl.readRGB();
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t *p = &rgb[(size_t)(y * gl.width() + x) * 3];
      n += p[0] + p[1] + p[2] < 3 * 100;
    }
  return n;
}

TEST(Screenshot, TextQuadWithShadowAndToolTip) {
  daxtest::GLContext gl(800, 600);
  ASSERT_TRUE(gl.ok()) << gl.why();
  TAVDocument *doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
  doc->font = TAV_InitFTGL();
  ASSERT_NE(*doc->font, nullptr);
  memset(&TAVGlobal, 0, sizeof TAVGlobal);
  TAVGlobal.snapshotNormal = make_artwork(false);
  TAVGlobal.snapshotHover = make_artwork(true);
  TAVGlobal.snapshotActive = make_artwork(false);

  TAVView *root = TAVView_build(nullptr, RootCallback, TAVRect_create(0, 0, 800, 600), 0);
  TAVView *button = TAVView_build(root, ButtonCallback, kButtonFrame, kShadowMargin);
  button->title = strdup("Snap");
  doc->rootView = root;

  // The pointer comes to rest on the button, as the document would report it.
  doc->mouse = TAVPoint_create(448, 303);
  TAVView_mouseMove(root, doc->mouse.x, doc->mouse.y, 0, doc);
  ASSERT_EQ(root->hoverView, button);

  glViewport(0, 0, 800, 600);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 800, 0, 600, 0, 100);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1);
  glEnable(GL_TEXTURE_RECTANGLE);
  TAVView_draw(root, doc);
  ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

  const std::string png = daxtest::outputDir("gui") + "/helpers.png";
  EXPECT_TRUE(gl.writePNG(png)) << png;

  // Background and viewer come from the normal picture.
  expect_near(gl, 10, 10, kPaper);
  expect_near(gl, 100, 150, kViewer);
  // The hovered button is cut out of the hover picture, shadow margin included: the
  // normal picture's shadow is a different grey.
  expect_near(gl, 305, 340, kButtonHover);
  expect_near(gl, 300, 320, kRing);
  expect_near(gl, 440, 297, kShadowHover);
  expect_near(gl, 400, 297, kShadowHover);
  expect_near(gl, 462, 335, kShadowHover);
  expect_near(gl, 470, 335, kPaper);
  // The centred title: ink in the middle band of the button, none near its ends.
  const float titleWidth = glStringWidth(doc->font, "Snap");
  const int titleLeft = 300 + (int)std::trunc((160 - titleWidth) * 0.5f);
  EXPECT_GT(dark_pixels(gl, titleLeft, 318, titleLeft + (int)titleWidth + 1, 334), 20);
  EXPECT_EQ(dark_pixels(gl, 303, 303, titleLeft - 2, 345), 0);
  // The heading at (40, 560).
  const float headWidth = glStringWidth(doc->font, "DAX Animation 1.0");
  EXPECT_GT(dark_pixels(gl, 40, 557, 40 + (int)headWidth + 1, 575), 40);
  EXPECT_EQ(dark_pixels(gl, 40 + (int)headWidth + 2, 550, 800, 580), 0);
  // The tool-tip: latched at the pointer, yellow box with a black frame and black text.
  EXPECT_EQ(gToolTipOn, 1);
  const float tipWidth = glStringWidth(doc->font, "%s", kTip) + 5;
  const int tx = 448, ty = 303;
  expect_near(gl, tx - 2, ty + 12, {255, 255, 0}, 0);
  expect_near(gl, tx + (int)tipWidth - 2, ty - 2, {255, 255, 0}, 0);
  EXPECT_GT(dark_pixels(gl, tx, ty - 2, tx + (int)tipWidth, ty + 12), 60);
  expect_near(gl, tx + (int)tipWidth + 3, ty + 5, kPaper);  // beyond its right side

  TAVView_destroy(root);
  TAV_DoneFTGL(doc->font);
  free(doc);
}

}  // namespace

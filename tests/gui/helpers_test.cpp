// Text, artwork quads, tints, tool-tips, the standard screen handlers and the progress
// counting, drawn into a headless GL framebuffer and read back.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"
#include "support/gl_context.h"
#include "support/test_util.h"
#include "screen_fixture.h"

namespace {

// The GuiGL fixture gives its tests an 800 x 600 context, pixel-unit coordinates, a font and a
// zeroed document. A test then either clears, draws and samples pixels, or runs the drawing in
// feedback mode and checks the vertices it emitted. Translations stay in the model-view matrix, so
// loops that move it reload the identity first. TAVGlobal is shared by the whole process, which is
// why the fixture wipes it. The progress, artwork table and number field tests need no GL and work
// on plain memory.
void screen_projection() {
  guitest::screen_projection();
  // The tints rely on blending: without it an alpha of 0.2 would be ignored and the full colour
  // written over the background.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Takes channels from 0 to 1 while pixels are read back as 0 to 255, so a clear to 0.5 is expected
// as 128, within the usual tolerance.
void clear_to(float r, float g, float b) {
  glClearColor(r, g, b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

struct Rgb {
  int r, g, b;
};

// Uses the same bottom-up coordinates as the drawing, so a point of a view's frame can be sampled
// directly.
Rgb at(const daxtest::GLContext &gl, int x, int y) {
  uint8_t p[3];
  gl.pixel(x, y, p);
  return {p[0], p[1], p[2]};
}

// The default tolerance of 2 absorbs rounding in blending and in the 0.5 clears. The checks don't
// stop the test, so a wrong pixel reports each channel that differs.
void expect_rgb(const daxtest::GLContext &gl, int x, int y, Rgb want, int tolerance = 2) {
  Rgb got = at(gl, x, y);
  EXPECT_NEAR(got.r, want.r, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(got.g, want.g, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(got.b, want.b, tolerance) << "at " << x << "," << y;
}

// Pixels darker than mid grey inside a box: where text ink landed.
struct Ink {
  // The starting values are impossible edges that the first ink pixel replaces. With no ink, left
  // stays above right, so check count before using the edges.
  int count = 0, left = 1 << 30, right = -1, bottom = 1 << 30, top = -1;
};
// The box excludes x1 and y1, but the edges returned are inclusive. Darkness is judged by the
// channel sum against 384: yellow (510) is not ink, while a pure red of 200 would be.
Ink ink_in(const daxtest::GLContext &gl, int x0, int y0, int x1, int y1) {
  std::vector<uint8_t> rgb = gl.readRGB();
  Ink ink;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      // Rows are packed without padding, three bytes a pixel: in an 800 wide buffer, pixel (2, 1)
      // starts at byte 802 * 3 = 2406.
      const uint8_t *p = &rgb[(size_t)(y * gl.width() + x) * 3];
      if (p[0] + p[1] + p[2] < 3 * 128) {
        ++ink.count;
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.bottom = std::min(ink.bottom, y);
        ink.top = std::max(ink.top, y);
      }
    }
  return ink;
}

// A rectangle texture in the artwork's layout (memory row 0 = the picture's top),
// filled by fn(x, y_from_top).
GLuint make_picture(const std::function<Rgb(int, int)> &fn) {
  std::vector<uint8_t> px(800 * 600 * 4);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      Rgb c = fn(x, y);
      uint8_t *p = &px[(size_t)(y * 800 + x) * 4];
      p[0] = (uint8_t)c.r; p[1] = (uint8_t)c.g; p[2] = (uint8_t)c.b; p[3] = 255;
    }
  return guitest::screen_picture(px);
}

// One colour everywhere means that a sample tells which picture was used, but not which part of it
// was cut out.
GLuint solid_picture(Rgb c) {
  return make_picture([c](int, int) { return c; });
}

// x and y are bottom-up window pixels. For a rectangle texture s and t are in texels, not 0 to 1,
// and t grows downwards from the picture's top row.
struct FeedbackVertex {
  float x, y, s, t;
};

// Every vertex the drawing sends down the pipeline, in window coordinates, with its
// texture coordinates.
std::vector<FeedbackVertex> feedback(const std::function<void()> &draw) {
  // A four-cornered polygon takes 2 + 4 * 11 = 46 floats, so there is ample room. On overflow
  // glRenderMode returns a negative count, the loop is skipped and the callers' size checks fail
  // on the empty result.
  std::vector<GLfloat> buffer(4096);
  // The buffer has to be set before feedback mode is entered. While that mode is on, nothing
  // reaches the framebuffer.
  glFeedbackBuffer((GLsizei)buffer.size(), GL_3D_COLOR_TEXTURE, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  // Leaving feedback mode returns the number of floats written, not the number of vertices.
  GLint n = glRenderMode(GL_RENDER);
  std::vector<FeedbackVertex> out;
  // Each vertex is x, y, z, then four colour values, then four texture values, which puts s at
  // offset 7 and t at offset 8.
  const int stride = 3 + 4 + 4;
  for (GLint i = 0; i < n;) {
    GLint token = (GLint)buffer[i++];
    // A quad may arrive as one polygon or as two triangles with shared corners repeated, so
    // callers ask for at least four vertices and never for an exact count.
    if (token == GL_POLYGON_TOKEN) {
      GLint count = (GLint)buffer[i++];
      for (GLint v = 0; v < count; ++v, i += stride)
        out.push_back({buffer[i], buffer[i + 1], buffer[i + 7], buffer[i + 8]});
    } else {
      ADD_FAILURE() << "unexpected feedback token " << token;
      break;
    }
  }
  return out;
}

// Position and texture coordinates must match in the same vertex, so a right corner paired with
// the wrong texel fails. The order of vertices doesn't matter.
bool has_vertex(const std::vector<FeedbackVertex> &vs, FeedbackVertex want) {
  for (const FeedbackVertex &v : vs)
    if (std::fabs(v.x - want.x) < 1e-3f && std::fabs(v.y - want.y) < 1e-3f &&
        std::fabs(v.s - want.s) < 1e-3f && std::fabs(v.t - want.t) < 1e-3f)
      return true;
  return false;
}

class GuiGL : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(gl.ok()) << gl.why();
    screen_projection();
    // The result is a pointer to a cell that holds the font. The cell can exist with a null font
    // inside when the font file can't be loaded, so both levels are checked.
    font = TAV_InitFTGL();
    ASSERT_NE(font, nullptr);
    ASSERT_NE(*font, nullptr) << "arial.ttf missing from the resource folder";
    // Zeroed memory leaves the document with no root view, no request handler and a progress count
    // of 0.
    doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
    doc->font = font;
    // Texture names left by an earlier test belong to that test's context and would mean nothing
    // in this one.
    memset(&TAVGlobal, 0, sizeof TAVGlobal);
  }
  // Also runs when an assertion in SetUp failed, so font and doc may still be null here.
  void TearDown() override {
    TAV_DoneFTGL(font);
    free(doc);
  }
  // As a member, the context is built before SetUp and destroyed after TearDown, so the font is
  // released while its context still exists.
  daxtest::GLContext gl{800, 600};
  FTGLfont **font = nullptr;
  TAVDocument *doc = nullptr;
};

// ---- artwork quads ----

TEST_F(GuiGL, ShadowQuadCoversTheMarginAndCutsTheSameRectangle) {
  TAVView *button = TAVView_build(nullptr, nullptr, TAVRect_create(8, 575, 20, 20), 5);
  glTranslatef(100, 100, 0);  // keep the quad inside the view volume
  std::vector<FeedbackVertex> vs = feedback([&] { DrawViewTexture(button); });
  ASSERT_GE(vs.size(), 4u);
  // Corners (-1, -5)..(25, 21); columns 7..33; rows 600-570 = 30 at the bottom to 4 at the top.
  EXPECT_TRUE(has_vertex(vs, {99, 95, 7, 30}));
  // The frame's top is 575 + 20 = 595. One more unit gives 596, and 600 - 596 is row 4.
  EXPECT_TRUE(has_vertex(vs, {99, 121, 7, 4}));
  EXPECT_TRUE(has_vertex(vs, {125, 121, 33, 4}));
  EXPECT_TRUE(has_vertex(vs, {125, 95, 33, 30}));
  // Rules out stray geometry: every vertex must lie on one of the two expected columns and one of
  // the two expected rows.
  for (const FeedbackVertex &v : vs) {
    EXPECT_TRUE(std::fabs(v.x - 99) < 1e-3f || std::fabs(v.x - 125) < 1e-3f) << v.x;
    EXPECT_TRUE(std::fabs(v.y - 95) < 1e-3f || std::fabs(v.y - 121) < 1e-3f) << v.y;
  }
  TAVView_destroy(button);
}

// With margin 0 the quad is exactly the frame: rows run from 600 - 575 = 25 at the bottom to 600 -
// 595 = 5 at the top.
TEST_F(GuiGL, PlainQuadHasNoMargin) {
  TAVView *label = TAVView_build(nullptr, nullptr, TAVRect_create(8, 575, 20, 20), 0);
  glTranslatef(100, 100, 0);
  std::vector<FeedbackVertex> vs = feedback([&] { DrawViewTexture(label); });
  ASSERT_GE(vs.size(), 4u);
  EXPECT_TRUE(has_vertex(vs, {100, 100, 8, 25}));
  EXPECT_TRUE(has_vertex(vs, {100, 120, 8, 5}));
  EXPECT_TRUE(has_vertex(vs, {120, 120, 28, 5}));
  EXPECT_TRUE(has_vertex(vs, {120, 100, 28, 25}));
  TAVView_destroy(label);
}

// The first rectangle is the place on screen, the second the source, measured from the picture's
// bottom. Source y 100 to 180 becomes rows 500 to 420, and the 60 x 80 piece is shrunk to 30 x 40.
TEST_F(GuiGL, TexturedRectMapsSourceFromTheBottom) {
  std::vector<FeedbackVertex> vs = feedback(
      [] { DrawTexturedRect(TAVRect_create(10, 20, 30, 40), TAVRect_create(500, 100, 60, 80)); });
  ASSERT_GE(vs.size(), 4u);
  EXPECT_TRUE(has_vertex(vs, {10, 20, 500, 500}));
  EXPECT_TRUE(has_vertex(vs, {10, 60, 500, 420}));
  EXPECT_TRUE(has_vertex(vs, {40, 60, 560, 420}));
  EXPECT_TRUE(has_vertex(vs, {40, 20, 560, 500}));
}

// The button's picture is really cut out of the bound texture, shadow margin included.
TEST_F(GuiGL, StandardHandlerPicksThePictureByState) {
  // Each state has its own pure colour, so one sample identifies the picture that was chosen.
  const Rgb normal = {200, 0, 0}, active = {0, 200, 0}, hover = {0, 0, 200};
  TAVGlobal.snapshotNormal = solid_picture(normal);
  TAVGlobal.snapshotActive = solid_picture(active);
  TAVGlobal.snapshotHover = solid_picture(hover);
  TAVView *root = TAVView_build(nullptr, StandardSnapshotViewCallback, TAVRect_create(0, 0, 800, 600), 0);
  TAVView *button = TAVView_build(root, StandardSnapshotViewCallback, TAVRect_create(100, 100, 50, 50), 4);
  TAVView *other = TAVView_build(root, StandardSnapshotViewCallback, TAVRect_create(300, 100, 50, 50), 0);
  doc->rootView = root;
  // The last case presses one view while hovering over another: each shows its own state, so a
  // press elsewhere doesn't suppress the hover look.
  struct Case {
    TAVView *mouse, *hoverv;
    Rgb inButton, inShadow, inOther;
  } cases[] = {
      {nullptr, nullptr, normal, normal, normal},
      {nullptr, button, hover, hover, normal},
      {button, nullptr, active, active, normal},
      {button, button, active, active, normal},  // pressed wins over hover
      {other, button, hover, hover, active},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "mouse " << (c.mouse ? "set" : "-") << " hover "
                                      << (c.hoverv ? "set" : "-"));
    clear_to(1, 1, 1);
    // Pressed and hovered views are recorded on the root, and the children's look follows from
    // these two pointers.
    root->mouseView = c.mouse;
    root->hoverView = c.hoverv;
    TAVView_draw(root, doc);
    expect_rgb(gl, 125, 125, c.inButton);
    // The button spans 100 to 150 with margin 4, so this point is 2 to the right and 3 below,
    // while x = 156 in the next check is already outside.
    expect_rgb(gl, 152, 97, c.inShadow);   // right of and below the frame, inside the margin
    expect_rgb(gl, 156, 125, normal);      // beyond the margin: the root's background
    expect_rgb(gl, 325, 125, c.inOther);
    expect_rgb(gl, 10, 10, normal);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_RECTANGLE));
  }
  root->mouseView = root->hoverView = nullptr;
  TAVView_destroy(root);
}

TEST_F(GuiGL, DisabledLookUsesTheActivePictureAndOffsetsTheCaption) {
  TAVGlobal.audioActive = solid_picture({10, 120, 30});
  TAVView *view = TAVView_build(nullptr, nullptr, TAVRect_create(40, 40, 30, 30), 0);
  const struct {
    int interface;
    bool drawn;
  } cases[] = {{2, true}, {1, true}, {7, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << "interface " << c.interface);
    // Grey tells the three outcomes apart: the loaded picture, an untextured white quad, and
    // nothing drawn.
    clear_to(0.5f, 0.5f, 0.5f);
    // DrawDisabled leaves its offset in the matrix. Without this reset the offsets would add up
    // and the third case would read (3, -6).
    glLoadIdentity();
    DrawDisabled(c.interface, view);
    // The quad is in the view's own coordinates. Interface 1's active picture is not
    // loaded: texture 0 leaves the quad untextured white. In a transition nothing is drawn.
    const Rgb want = c.interface == 2 ? Rgb{10, 120, 30} : c.drawn ? Rgb{255, 255, 255} : Rgb{128, 128, 128};
    expect_rgb(gl, 15, 15, want);
    expect_rgb(gl, 35, 15, {128, 128, 128});
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // Elements 12 and 13 hold the x and y translation. The shift is expected even for interface 7,
    // where no quad is drawn.
    EXPECT_FLOAT_EQ(m[12], 1.0f);
    EXPECT_FLOAT_EQ(m[13], -2.0f);
  }
  TAVView_destroy(view);
}

// Over white, a channel missing from the tint falls to 255 * 0.8 = 204 and one present stays 255.
// Kind 0 gets the same blue as kind 1.
TEST_F(GuiGL, TintsBlendTheKindColour) {
  TAVView *view = TAVView_build(nullptr, nullptr, TAVRect_create(0, 0, 100, 60), 0);
  const struct {
    int kind;
    Rgb flat;  // white under alpha 0.2 of the kind's colour
  } cases[] = {{1, {204, 204, 255}}, {2, {204, 255, 204}}, {3, {255, 255, 204}}, {0, {204, 204, 255}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind);
    clear_to(1, 1, 1);
    glLoadIdentity();
    glTranslatef(100, 100, 0);
    tabColor(view, c.kind);
    expect_rgb(gl, 150, 130, c.flat, 3);
    expect_rgb(gl, 205, 130, {255, 255, 255});
    clear_to(1, 1, 1);
    primaryColor(view, c.kind);
    expect_rgb(gl, 150, 130, c.flat, 3);
    expect_rgb(gl, 100, 100, {255, 255, 255});  // chamfered corner left out
    clear_to(1, 1, 1);
    // Alpha rises from 0 at the bottom to 0.2 at the top. Row 159 is sampled half a pixel below
    // the edge, where alpha is about 0.198, hence the slightly wider tolerance.
    tabColorCur(view, c.kind);
    expect_rgb(gl, 150, 100, {255, 255, 255}, 3);  // bottom: transparent
    expect_rgb(gl, 150, 159, c.flat, 4);           // top: alpha 0.2
  }
  TAVView_destroy(view);
}

// ---- text ----

TEST_F(GuiGL, TextIsMeasuredAndCutAt255Characters) {
  EXPECT_GT(glStringWidth(font, "W"), 5.0f);
  EXPECT_GT(glStringWidth(font, "WW"), glStringWidth(font, "W"));
  // Arguments are expanded before measuring, so the width is that of the final text.
  EXPECT_FLOAT_EQ(glStringWidth(font, "%d frames", 12), glStringWidth(font, "12 frames"));
  // The three lengths pin the limit down: 300 measures like 255, so the excess is dropped, and 255
  // is wider than 254, so the cut comes no earlier.
  const std::string cut(255, 'x'), longer(300, 'x'), shorter(254, 'x');
  EXPECT_FLOAT_EQ(glStringWidth(font, "%s", longer.c_str()), glStringWidth(font, "%s", cut.c_str()));
  EXPECT_GT(glStringWidth(font, "%s", cut.c_str()), glStringWidth(font, "%s", shorter.c_str()));
}

TEST_F(GuiGL, TextDrawsGlyphsNotBoxesWithRectangleTexturingOn) {
  clear_to(1, 1, 1);
  const GLuint picture = solid_picture({255, 255, 255});
  glEnable(GL_TEXTURE_RECTANGLE);
  // In fixed-function GL an enabled rectangle texture takes priority over a 2D one, so glyphs
  // drawn in this state would ignore their own bitmaps unless glPrint switches it off.
  glBindTexture(GL_TEXTURE_RECTANGLE, picture);  // as a button's handler leaves it
  glColor4f(0, 0, 0, 1);
  glTranslatef(100, 100, 0);
  glPrint(font, "H");
  Ink ink = ink_in(gl, 90, 90, 130, 130);
  ASSERT_GT(ink.count, 10);
  // The gap between the two stems of an H stays paper-white; a box would fill it.
  const int mid = (ink.left + ink.right) / 2;
  // Sampled 3 pixels above the middle to miss the crossbar of the H. The wide tolerance allows for
  // smoothed stem edges.
  expect_rgb(gl, mid, (ink.bottom + ink.top) / 2 + 3, {255, 255, 255}, 40);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_RECTANGLE));  // handed back as it was
  glDisable(GL_TEXTURE_RECTANGLE);
}

TEST_F(GuiGL, TitleWithoutTitleOrFontDrawsNothing) {
  TAVView *view = TAVView_build(nullptr, nullptr, TAVRect_create(100, 100, 200, 40), 0);
  clear_to(1, 1, 1);
  glTranslatef(100, 100, 0);
  glPrintTitle(font, view, 1);
  glPrintTitle(font, view, 0);
  EXPECT_EQ(ink_in(gl, 0, 0, 800, 600).count, 0);
  view->title = strdup("Title");
  // Both forms of a missing font are tried: no cell at all, then a cell that holds null.
  glPrintTitle(nullptr, view, 1);
  FTGLfont *none = nullptr;
  glPrintTitle(&none, view, 1);
  EXPECT_EQ(ink_in(gl, 0, 0, 800, 600).count, 0);
  glPrintTitle(font, view, 1);  // the control: with both it does draw
  EXPECT_GT(ink_in(gl, 0, 0, 800, 600).count, 20);
  TAVView_destroy(view);
}

TEST_F(GuiGL, CentredTitleSitsInTheMiddleAndTakesArguments) {
  TAVView *view = TAVView_build(nullptr, nullptr, TAVRect_create(100, 100, 200, 40), 0);
  view->title = strdup("Frame %d");
  clear_to(1, 1, 1);
  glTranslatef(100, 100, 0);
  glPrintTitle(font, view, 1, 7);
  const float advance = glStringWidth(font, "Frame 7");
  // The start is cut to a whole pixel, which lets the plain print further down land on exactly the
  // same pixels.
  const int x0 = 100 + (int)std::trunc((200 - advance) * 0.5f);
  Ink ink = ink_in(gl, 0, 0, 800, 600);
  ASSERT_GT(ink.count, 20);
  // Ink may begin slightly beside the pen position because glyphs carry their own side spacing, so
  // a small range is accepted.
  EXPECT_GE(ink.left, x0 - 1);
  EXPECT_LE(ink.left, x0 + 3);
  EXPECT_LE(ink.right, x0 + (int)advance + 1);
  EXPECT_NEAR(ink.bottom, 100 + 16, 1);  // baseline at trunc(40 * 0.5 - 4)
  EXPECT_EQ(at(gl, ink.left, ink.bottom).r, at(gl, ink.left, ink.bottom).g);  // grey ink
  // The same text printed plainly at the same place gives the same pixels.
  std::vector<uint8_t> titled = gl.readRGB();
  clear_to(1, 1, 1);
  // The earlier move to (100, 100) is still in the matrix and would be added to the absolute
  // position that follows.
  glLoadIdentity();
  glTranslatef((float)x0, 116, 0);
  // This must be the colour glPrintTitle uses, as the two images are compared byte for byte.
  glColor4f(0.1f, 0.1f, 0.1f, 1);
  glPrint(font, "Frame 7");
  EXPECT_TRUE(titled == gl.readRGB());
  TAVView_destroy(view);
}

TEST(Font, MissingFontFileLeavesTextSilent) {
  daxtest::GLContext gl(64, 64);
  ASSERT_TRUE(gl.ok()) << gl.why();
  ::testing::internal::CaptureStdout();
  FTGLfont **cell = TAV_InitFTGLFromFile("/nonexistent/arial.ttf");
  std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(said, "failed to create texture font\n");
  // A failed load still returns a cell, which measuring, printing and release must accept just as
  // they accept a null pointer.
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(*cell, nullptr);
  EXPECT_EQ(glStringWidth(cell, "abc"), 0.0f);
  EXPECT_EQ(glStringWidth(nullptr, "abc"), 0.0f);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glPrint(cell, "abc");
  glPrint(nullptr, "abc");
  uint8_t p[3];
  gl.pixel(1, 1, p);
  EXPECT_EQ(p[0] + p[1] + p[2], 3 * 255);
  TAV_DoneFTGL(cell);
  TAV_DoneFTGL(nullptr);
}

// ---- tool-tip ----

TEST(ToolTip, OriginIsClampedToTheScreen) {
  // The limits are x = 800 - width - 5 and y = 584. For width 200 that gives 595, so 700 is pulled
  // back to 595 while 595 itself stays.
  const struct {
    float x, y, width, wantX, wantY;
  } cases[] = {
      {700, 300, 200, 595, 300},  // would cross the right edge
      {100, 598, 50, 100, 584},   // too high
      {790, 599, 10, 785, 584},   // both
      {100, 200, 50, 100, 200},   // fits
      {595, 584, 200, 595, 584},  // exactly at the limits
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " width " << c.width);
    TAVPoint o = TAV_toolTipOrigin(TAVPoint_create(c.x, c.y), c.width);
    EXPECT_FLOAT_EQ(o.x, c.wantX);
    EXPECT_FLOAT_EQ(o.y, c.wantY);
  }
}

// The tick's latch, then the root's drawing of the tip: 1 when a tip was drawn.
int show_tip(FTGLfont **font, TAVToolTipState s, long now) {
  // The state is passed by value, but its on and position pointers refer to the caller's
  // variables, so the latch survives between calls. Drawing uses the latched position, not the
  // current pointer.
  const int on = TAV_updateToolTip(s, now);
  if (on) TAV_drawToolTip(font, s.message, *s.position);
  return on;
}

TEST_F(GuiGL, ToolTipWaitsTwoWholeSecondsThenLatchesItsPlace) {
  int on = 0;
  TAVPoint position = TAVPointZero;
  TAVToolTipState s = {"Take a picture", 1000, &on, &position, TAVPoint_create(200, 300)};
  // One second after rest is still too early and two is enough: with a rest time of 1000, 1001
  // shows nothing and 1002 shows the tip.
  const struct {
    long now;
    int drawn;
  } delays[] = {{1000, 0}, {1001, 0}, {1002, 1}, {1010, 1}};
  for (const auto &d : delays) {
    SCOPED_TRACE(::testing::Message() << d.now - 1000 << " s after rest");
    // Dropping the latch makes each delay count from scratch instead of continuing a tip that is
    // already showing.
    on = 0;
    clear_to(1, 1, 1);
    EXPECT_EQ(show_tip(font, s, d.now), d.drawn);
    EXPECT_EQ(on, d.drawn);
    Rgb inside = at(gl, 200, 300 + 12);
    if (d.drawn) {
      EXPECT_EQ(inside.r, 255);
      EXPECT_EQ(inside.g, 255);
      EXPECT_EQ(inside.b, 0);
      // The yellow box isn't dark enough to count as ink, so only black pixels are found here.
      EXPECT_GT(ink_in(gl, 200, 297, 300, 313).count, 10);  // the text in black
    } else {
      EXPECT_EQ(ink_in(gl, 0, 0, 800, 600).count, 0);
      EXPECT_EQ(inside.b, 255);
    }
  }
  // Once showing, the tip stays where it first appeared while the pointer moves on.
  on = 0;
  ASSERT_EQ(show_tip(font, s, 1005), 1);
  // The pointer moves but the rest time stays the same, so only the latch can keep the tip at
  // (200, 300).
  s.mouse = TAVPoint_create(400, 100);
  clear_to(1, 1, 1);
  ASSERT_EQ(show_tip(font, s, 1006), 1);
  EXPECT_FLOAT_EQ(position.x, 200);
  EXPECT_FLOAT_EQ(position.y, 300);
  EXPECT_EQ(at(gl, 200, 312).b, 0);
  EXPECT_EQ(at(gl, 400, 112).b, 255);
  // No message: the latch drops, and the next tip takes the pointer's place afresh.
  TAVToolTipState quiet = s;
  quiet.message = nullptr;
  EXPECT_EQ(show_tip(font, quiet, 1006), 0);
  EXPECT_EQ(on, 0);
  quiet.message = "";
  // Set by hand so that the drop caused by an empty message can be seen.
  on = 1;
  EXPECT_EQ(show_tip(font, quiet, 1006), 0);
  EXPECT_EQ(on, 0);
  EXPECT_EQ(show_tip(font, s, 1007), 1);
  EXPECT_FLOAT_EQ(position.x, 400);
  EXPECT_FLOAT_EQ(position.y, 100);
}

TEST_F(GuiGL, ToolTipNearTheEdgesStaysOnScreen) {
  int on = 0;
  TAVPoint position = TAVPointZero;
  const char *message = "Delete the selected frames";
  // The 5 extra units are the same allowance that the clamp subtracts from 800.
  const float w = glStringWidth(font, "%s", message) + 5;
  TAVToolTipState s = {message, 0, &on, &position, TAVPoint_create(790, 598)};
  // On grey, both the yellow box and untouched background can be recognised exactly at the edges.
  clear_to(0.5f, 0.5f, 0.5f);
  ASSERT_EQ(show_tip(font, s, 10), 1);
  const int left = (int)std::floor(800 - w) - 3;  // box starts 3 units left of the origin
  expect_rgb(gl, left - 2, 590, {128, 128, 128}, 2);
  expect_rgb(gl, 797, 593, {255, 255, 0}, 0);
  expect_rgb(gl, 797, 583, {255, 255, 0}, 0);
  expect_rgb(gl, 700, 599, {128, 128, 128}, 2);  // top of the box is 584 + 14
}

// ---- progress counting ----

std::vector<int> gRequests;
// Runs parallel to gRequests: entry i is the data sent with code i. Both are cleared before each
// script.
std::vector<void *> gRequestData;
// The address of gRequests serves only as a marker, to prove that the registered cookie comes back
// unchanged.
void record_request(TAVDocument *, int code, void *data, void *cookie) {
  EXPECT_EQ(cookie, (void *)&gRequests);
  gRequests.push_back(code);
  gRequestData.push_back(data);
}

// Code 21 is sent when the count goes from 0 to 1, 22 for a set at depth 1, and 23 when the count
// returns to 0. In GSGSRSR the second S falls at depth 2 and is silent, while the third is back at
// depth 1 and sends 22.
TEST(Progress, OnlyTheOutermostOperationTalksToTheSheet) {
  const struct {
    const char *script;  // G get, S set, R release
    std::vector<int> sent;
    int depth;
  } cases[] = {
      {"GGSRR", {21, 23}, 0},
      {"GSR", {21, 22, 23}, 0},
      {"GSGSRSR", {21, 22, 22, 23}, 0},
      {"GGR", {21}, 1},
      {"S", {}, 0},
      {"RG", {21}, 1},     // an unmatched release is ignored
      {"GRRGR", {21, 23, 21, 23}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.script);
    // A new document for each script starts the count at 0, so the unbalanced scripts can't affect
    // the next one.
    TAVDocument *doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
    doc->request.proc = record_request;
    doc->request.cookie = &gRequests;
    gRequests.clear();
    gRequestData.clear();
    int value = 5;
    for (const char *p = c.script; *p; ++p) {
      if (*p == 'G') GetProgressIndicator(doc, &value);
      if (*p == 'S') SetProgressIndicator(doc, &value);
      if (*p == 'R') ReleaseProgressIndicator(doc);
    }
    EXPECT_EQ(gRequests, c.sent);
    EXPECT_EQ(doc->progressRequestNum, c.depth);
    // Get and set pass the caller's pointer through unchanged; the closing 23 carries null.
    for (size_t i = 0; i < gRequests.size(); ++i)
      EXPECT_EQ(gRequestData[i], gRequests[i] == 23 ? nullptr : (void *)&value);
    free(doc);
  }
}

// The zeroed document has a null handler, so these calls must keep counting without calling it.
TEST(Progress, WithoutAHandlerOnlyTheCountMoves) {
  TAVDocument *doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
  GetProgressIndicator(doc, nullptr);
  GetProgressIndicator(doc, nullptr);
  SetProgressIndicator(doc, nullptr);
  EXPECT_EQ(doc->progressRequestNum, 2);
  ReleaseProgressIndicator(doc);
  ReleaseProgressIndicator(doc);
  EXPECT_EQ(doc->progressRequestNum, 0);
  free(doc);
}

// ---- artwork table ----

TEST(Artwork, ScreensNameTheirPictures) {
  const char *files[4];
  // The audio screen has four pictures, the most in this test, and so sets the array's size. The
  // count is asserted first because an unfilled entry must not be read as a string.
  ASSERT_EQ(TAVGlobal_interfacePictures(TAV_ARTWORK_AUDIO, files), 4);
  EXPECT_STREQ(files[3], "audio_meters.jpg");
  ASSERT_EQ(TAVGlobal_interfacePictures(TAV_ARTWORK_MANAGER, files), 3);
  EXPECT_STREQ(files[0], "timeline_normal.jpg");
  EXPECT_STREQ(files[1], "timeline_active.jpg");
  EXPECT_STREQ(files[2], "timeline_hover.jpg");
  EXPECT_EQ(TAVGlobal_interfacePictures(7, files), 0);
  EXPECT_EQ(TAVGlobal_interfacePictures(0, files), 0);
  EXPECT_EQ(TAVGlobal_pictureSlot(TAV_ARTWORK_AUDIO, 3), &TAVGlobal.audioMeters);
  EXPECT_EQ(TAVGlobal_pictureSlot(TAV_ARTWORK_SPLASH, 1), &TAVGlobal.splashActive);
  // The fourth slot depends on the screen: audio has one, while the splash screen answers null.
  EXPECT_EQ(TAVGlobal_pictureSlot(TAV_ARTWORK_SPLASH, 3), nullptr);
}

TEST(Artwork, ClearZeroesEveryName) {
  // Filling with ones first makes any name the clear misses show up as non-zero.
  memset(&TAVGlobal, 0xff, sizeof TAVGlobal);
  TAVGlobal.initialized = 1;
  TAVGlobal_clear();
  // Reads the names as one run of 19 values starting at snapshotNormal, so the test depends on
  // their being adjacent and first in that order. A changed layout or number of names needs a
  // matching change here.
  const uint32_t *names = &TAVGlobal.snapshotNormal;
  for (int i = 0; i < 19; ++i) EXPECT_EQ(names[i], 0u) << "entry " << i;
  EXPECT_EQ(TAVGlobal.initialized, 1);
  // Starting at 1 shows that an unknown interface zeroes the outputs as well as returning 0.
  uint32_t n = 1, a = 1, h = 1;
  EXPECT_EQ(TAVGlobal_interfaceTextures(9, &n, &a, &h), 0);
  EXPECT_EQ(n + a + h, 0u);
}

}  // namespace

// ---- one-line number fields ----

struct FieldKeyCase {
  const char *before;
  char key;
  const char *after;
  // The expected return value: 1 when the key ends the entry, either Enter or a key that finds or
  // makes the field full.
  int commits;
};

// Digits, point and slash are appended, 8 and 127 remove the last character, and other keys such
// as a letter or minus change nothing. Removing from an empty field leaves it empty.
TEST(FieldKey, AppendsRemovesIgnoresAndCommits) {
  static const FieldKeyCase cases[] = {
      {"", '1', "1", 0},        {"1", '.', "1.", 0},       {"1.", '/', "1./", 0},
      {"12", 'a', "12", 0},     {"12", '-', "12", 0},      {"12", 127, "1", 0},
      {"12", 8, "1", 0},        {"", 127, "", 0},          {"12", '\r', "12", 1},
      {"", '\n', "", 1},        {"1.25", '0', "1.250", 1}, {"1.250", '9', "1.250", 1},
  };
  for (const FieldKeyCase &c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.before << "\" + " << (int)c.key);
    // Room for five characters and the terminator. Adding 0 to 1.25 fills it and commits; a
    // further 9 is dropped but commits again.
    char text[6];
    snprintf(text, sizeof text, "%s", c.before);
    EXPECT_EQ(TAV_fieldKey(text, sizeof text, (uint8_t)c.key), c.commits);
    EXPECT_STREQ(text, c.after);
  }
}

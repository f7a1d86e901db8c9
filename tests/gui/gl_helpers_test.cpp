// The window mapping and the textured quad, drawn into a headless GL framebuffer and read back.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "gui/gl_helpers.h"
#include "screen_fixture.h"
#include "support/gl_context.h"

namespace {

class GlHelpers : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(gl.ok()) << gl.why();
    guitest::screen_projection();
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
  }
  void TearDown() override {
    if (texture) glDeleteTextures(1, &texture);
  }
  // A 2 x 2 picture, memory row 0 at the top: red, green over blue, white.
  GLuint quadrants() {
    static const uint8_t rgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glDisable(GL_TEXTURE_RECTANGLE);
    return texture;
  }
  uint32_t colour_at(int x, int y) {
    uint8_t p[3];
    gl.pixel(x, y, p);
    return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
  }
  daxtest::GLContext gl{800, 600};
  GLuint texture = 0;
};

const uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kWhite = 0xffffff;

// The picture's quadrants as they land in the destination, per mirroring.
TEST_F(GlHelpers, TexturedQuadShowsThePictureUprightThenMirrors) {
  const struct {
    int flags;
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
  } cases[] = {
      {0, kRed, kGreen, kBlue, kWhite},
      {TAV_QUAD_MIRROR, kGreen, kRed, kWhite, kBlue},
      {TAV_QUAD_UPSIDE_DOWN, kBlue, kWhite, kRed, kGreen},
      {TAV_QUAD_MIRROR | TAV_QUAD_UPSIDE_DOWN, kWhite, kBlue, kGreen, kRed},
  };
  const GLuint picture = quadrants();
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << "flags " << c.flags);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    TAV_drawTexturedQuad(picture, TAVSize{2, 2}, TAVRect_create(100, 200, 40, 40), nullptr, c.flags);
    EXPECT_EQ(colour_at(110, 230), c.topLeft);
    EXPECT_EQ(colour_at(130, 230), c.topRight);
    EXPECT_EQ(colour_at(110, 210), c.bottomLeft);
    EXPECT_EQ(colour_at(130, 210), c.bottomRight);
    EXPECT_EQ(colour_at(99, 210), 0u) << "left of the destination";
    EXPECT_EQ(colour_at(110, 240), 0u) << "above the destination";
    // A named texture is bound and texturing left on for what the caller draws next.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &bound);
    EXPECT_EQ((GLuint)bound, picture);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_RECTANGLE));
  }
}

// A source rectangle (y from the picture's bottom) picks one quadrant; texture 0 draws with
// whatever is bound.
TEST_F(GlHelpers, TexturedQuadCutsTheSourceOutOfTheBoundTexture) {
  const struct {
    TAVRect source;
    uint32_t shown;
  } cases[] = {
      {{0, 1, 1, 1}, kRed},
      {{1, 1, 1, 1}, kGreen},
      {{0, 0, 1, 1}, kBlue},
      {{1, 0, 1, 1}, kWhite},
  };
  const GLuint picture = quadrants();
  glEnable(GL_TEXTURE_RECTANGLE);
  glBindTexture(GL_TEXTURE_RECTANGLE, picture);
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << "source " << c.source.x << "," << c.source.y);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    TAV_drawTexturedQuad(0, TAVSize{2, 2}, TAVRect_create(300, 300, 20, 20), &c.source, 0);
    EXPECT_EQ(colour_at(302, 302), c.shown);
    EXPECT_EQ(colour_at(317, 317), c.shown);
  }
}

// Local points through the current matrices and viewport, and which maps keep rectangles
// upright.
TEST_F(GlHelpers, WindowMapFollowsTheMatricesAndViewport) {
  const struct {
    const char *name;
    int viewport[4];
    float translate[2], scale[2];
    bool perspective;
    double point[2];
    int flat;
    double window[2];
  } cases[] = {
      {"screen", {0, 0, 800, 600}, {0, 0}, {1, 1}, false, {120, 45}, 1, {120, 45}},
      {"moved", {0, 0, 800, 600}, {30, -10}, {1, 1}, false, {120, 45}, 1, {150, 35}},
      {"twice the window", {0, 0, 1600, 1200}, {0, 0}, {1, 1}, false, {120, 45}, 1, {240, 90}},
      {"offset viewport", {40, 20, 800, 600}, {0, 0}, {1, 1}, false, {0, 0}, 1, {40, 20}},
      {"x mirrored", {0, 0, 800, 600}, {800, 0}, {-1, 1}, false, {100, 0}, 0, {700, 0}},
      {"turned in depth", {0, 0, 800, 600}, {0, 0}, {1, 1}, true, {400, 300}, 0, {400, 300}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    glViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 800, 0, 600, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (c.perspective) {
      // The 3D transition's camera, the screen a little turned about its centre.
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      gluPerspective(50.0, 4.0 / 3.0, 0.1, 2000.0);
      glMatrixMode(GL_MODELVIEW);
      glTranslatef(0, 0, -649.0f);
      glRotatef(10, 0, 1, 0);
      glTranslatef(-400.0f, -300.0f, 0);
    }
    glTranslatef(c.translate[0], c.translate[1], 0);
    glScalef(c.scale[0], c.scale[1], 1);
    const TAVWindowMap map = TAV_windowMap();
    EXPECT_EQ(TAV_windowMapIsFlat(&map), c.flat);
    double window[2] = {-1, -1};
    ASSERT_EQ(TAV_windowPoint(&map, c.point[0], c.point[1], window), 1);
    EXPECT_NEAR(window[0], c.window[0], 1e-3);  // GL keeps its matrices in floats
    EXPECT_NEAR(window[1], c.window[1], 1e-3);
  }
}

}  // namespace

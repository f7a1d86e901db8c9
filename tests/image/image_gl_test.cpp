// Rectangle textures from pixel buffers, drawn in a headless GL context and read back.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"
#include "image_fixtures.h"
#include "support/gl_context.h"
#include "support/test_util.h"

namespace {

// A pattern where every pixel of a row differs from its neighbours above and below, so any
// shift of rows against each other shows.
void fillPattern(GWorldPtr g, int seed) {
  const int w = TAV_getGWorldWidth(g), h = TAV_getGWorldHeight(g);
  imgtest::fillBytes(g, 0xE7);  // junk in the padding: it must never be shown
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t *p = TAV_getGWorldBaseAddr(g) + (size_t)y * TAV_getGWorldRowBytes(g) + 4 * x;
      p[0] = 255;
      p[1] = (uint8_t)(x * 5 + seed);
      p[2] = (uint8_t)(y * 11 + seed);
      p[3] = (uint8_t)((x * 3) ^ (y * 7));
    }
}

// Draws the texture 1:1 over the whole framebuffer, buffer row 0 at the top.
void drawTexture(unsigned tex, int w, int h) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, w, h, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_RECTANGLE);
  glBindTexture(GL_TEXTURE_RECTANGLE, tex);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex2f(0, 0);
  glTexCoord2f((float)w, 0); glVertex2f((float)w, 0);
  glTexCoord2f((float)w, (float)h); glVertex2f((float)w, (float)h);
  glTexCoord2f(0, (float)h); glVertex2f(0, (float)h);
  glEnd();
  glDisable(GL_TEXTURE_RECTANGLE);
}

// Pixels of the framebuffer that differ from the buffer (RGB only).
int mismatches(const daxtest::GLContext &gl, GWorldPtr g) {
  const int w = TAV_getGWorldWidth(g), h = TAV_getGWorldHeight(g);
  std::vector<uint8_t> rgb = gl.readRGB();
  int bad = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint8_t *s = imgtest::pixelAt(g, x, y);
      const uint8_t *d = &rgb[((size_t)(h - 1 - y) * w + x) * 3];  // GL rows run bottom-up
      bad += d[0] != s[1] || d[1] != s[2] || d[2] != s[3];
    }
  return bad;
}

struct Size {
  int w, h;
};

class PaddedUpload : public testing::TestWithParam<Size> {};

TEST_P(PaddedUpload, ShowsEveryRowUnsheared) {
  const int w = GetParam().w, h = GetParam().h;
  daxtest::GLContext gl(w, h);
  ASSERT_TRUE(gl.ok()) << gl.why();
  GWorldPtr g = nullptr;
  TAV_createGWorldWithSize(&g, w, h);
  ASSERT_NE(g, nullptr);
  ASSERT_GT(TAV_getGWorldRowBytes(g), 4L * w);  // the case under test: padded rows
  fillPattern(g, 0);

  unsigned tex = 0;
  EXPECT_EQ(TAV_glCreateTextureFromGWorld(&g, &tex), 1);
  ASSERT_NE(tex, 0u);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  drawTexture(tex, w, h);
  EXPECT_EQ(mismatches(gl, g), 0);

  // The same memory read as if rows were 4 x width apart does come out sheared, so the check
  // above would have caught a wrong row length.
  unsigned naive = 0;
  glGenTextures(1, &naive);
  glBindTexture(GL_TEXTURE_RECTANGLE, naive);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8,
               TAV_getGWorldBaseAddr(g));
  drawTexture(naive, w, h);
  EXPECT_GT(mismatches(gl, g), w * (h - 1) / 2);
  glDeleteTextures(1, &naive);

  TAV_glDeleteTexture(tex);
  TAV_deleteGWorld(&g);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PaddedUpload,
                         testing::Values(Size{333, 77}, Size{640, 480}, Size{64, 48}, Size{5, 3}),
                         [](const testing::TestParamInfo<Size> &i) {
                           return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

TEST(Texture, UpdateReplacesContentsInPlace) {
  const int w = 200, h = 120;
  daxtest::GLContext gl(w, h);
  ASSERT_TRUE(gl.ok()) << gl.why();
  GWorldPtr g = nullptr;
  TAV_createGWorldWithSize(&g, w, h);
  ASSERT_NE(g, nullptr);
  fillPattern(g, 0);
  unsigned tex = 0;
  TAV_glCreateTextureFromGWorld(&g, &tex);
  fillPattern(g, 90);
  EXPECT_EQ(TAV_glUpdateTextureFromGWorld(&g, tex), 1);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  drawTexture(tex, w, h);
  EXPECT_EQ(mismatches(gl, g), 0);

  // A region: pixels of the region come from its own start address and the buffer's stride.
  fillPattern(g, 170);
  const int rx = 30, ry = 20, rw = 50, rh = 40;
  const uint8_t *start = imgtest::pixelAt(g, rx, ry);
  EXPECT_EQ(TAV_glUpdateTextureFromPixmap(tex, start, GL_UNSIGNED_INT_8_8_8_8,
                                          TAV_getGWorldRowBytes(g), rx, ry, rw, rh),
            1);
  drawTexture(tex, w, h);
  std::vector<uint8_t> rgb = gl.readRGB();
  int inside = 0, outside = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint8_t *d = &rgb[((size_t)(h - 1 - y) * w + x) * 3];
      bool in = x >= rx && x < rx + rw && y >= ry && y < ry + rh;
      // Inside shows the new pattern; outside still the one uploaded before.
      uint8_t r = (uint8_t)(x * 5 + (in ? 170 : 90)), gg = (uint8_t)(y * 11 + (in ? 170 : 90));
      bool ok = d[0] == r && d[1] == gg;
      (in ? inside : outside) += !ok;
    }
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(outside, 0);
  TAV_glDeleteTexture(tex);
  TAV_deleteGWorld(&g);
}

TEST(Texture, IsARectangleTextureOfTheBufferSizeAndLeavesPixelStoreAlone) {
  daxtest::GLContext gl(64, 64);
  ASSERT_TRUE(gl.ok()) << gl.why();
  GWorldPtr g = nullptr;
  TAV_createGWorldWithSize(&g, 123, 45);
  fillPattern(g, 3);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  unsigned tex = 0;
  TAV_glCreateTextureFromGWorld(&g, &tex);
  TAV_glUpdateTextureFromGWorld(&g, tex);
  GLint rowLength = -1, alignment = -1;
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(rowLength, 7);
  EXPECT_EQ(alignment, 4);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_RECTANGLE));
  glBindTexture(GL_TEXTURE_RECTANGLE, tex);
  GLint tw = 0, th = 0, minf = 0, wrap = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &tw);
  glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_HEIGHT, &th);
  glGetTexParameteriv(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, &minf);
  glGetTexParameteriv(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(tw, 123);
  EXPECT_EQ(th, 45);
  EXPECT_EQ(minf, GL_LINEAR);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  TAV_glDeleteTexture(tex);
  EXPECT_FALSE(glIsTexture(tex));
  TAV_deleteGWorld(&g);
}

TEST(Texture, MissingBufferMakesNoTexture) {
  daxtest::GLContext gl(8, 8);
  ASSERT_TRUE(gl.ok()) << gl.why();
  GWorldPtr none = nullptr;
  unsigned tex = 12345;
  testing::internal::CaptureStderr();
  EXPECT_EQ(TAV_glCreateTextureFromGWorld(&none, &tex), 1);
  EXPECT_EQ(TAV_glUpdateTextureFromGWorld(&none, tex), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(tex, 0u);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// The whole path a stored frame takes to the screen: file, bytes, buffer of another shape,
// texture, picture.
TEST(Texture, JpegFrameReachesTheScreenStretched) {
  daxtest::TempDir dir;
  std::string jpeg = imgtest::jpegBytes(640, 480, imgtest::rgbImage(640, 480, imgtest::quadrant), 3);
  ASSERT_TRUE(daxtest::writeFile(dir.file("f.jpg"), jpeg));
  const int w = 480, h = 270;
  daxtest::GLContext gl(w, h);
  ASSERT_TRUE(gl.ok()) << gl.why();
  TAVCompressedImage img;
  ASSERT_EQ(TAVCompressedImage_fromFile(&img, dir.file("f.jpg").c_str()), 0);
  GWorldPtr g = nullptr;
  TAV_createGWorldWithSize(&g, w, h);
  ASSERT_EQ(TAVCompressedImage_toGWorld(&img, &g), 0);
  TAVCompressedImage_destroy(&img);
  unsigned tex = 0;
  TAV_glCreateTextureFromGWorld(&g, &tex);
  drawTexture(tex, w, h);
  gl.writePNG(daxtest::outputDir("image") + "/stretched_frame.png");
  const struct {
    int x, y;  // GL window coordinates, y up
    imgtest::RGB c;
  } probes[] = {{3, h - 4, {255, 0, 0}},
                {w - 4, h - 4, {0, 255, 0}},
                {3, 3, {0, 0, 255}},
                {w - 4, 3, {255, 255, 255}},
                {w / 2 - 6, h - 10, {255, 0, 0}},
                {w / 2 + 6, h - 10, {0, 255, 0}}};
  for (auto &p : probes) {
    uint8_t rgb[3];
    gl.pixel(p.x, p.y, rgb);
    EXPECT_NEAR(rgb[0], p.c.r, 8) << p.x << "," << p.y;
    EXPECT_NEAR(rgb[1], p.c.g, 8) << p.x << "," << p.y;
    EXPECT_NEAR(rgb[2], p.c.b, 8) << p.x << "," << p.y;
  }
  TAV_glDeleteTexture(tex);
  TAV_deleteGWorld(&g);
}

}  // namespace

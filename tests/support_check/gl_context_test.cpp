// The headless GL context every drawing test relies on.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include "support/gl_context.h"
#include "support/test_util.h"

TEST(HeadlessGL, ClearsAndReadsBackAndWritesPNG) {
  daxtest::GLContext gl(64, 48);
  ASSERT_TRUE(gl.ok()) << gl.why();
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit per pixel with y up, so the rectangle below is given directly in pixels: (50, 40)
  // lies inside 32..64 by 24..48 and must read blue, while (5, 5) keeps the red of the clear.
  glOrtho(0, 64, 0, 48, -1, 1);
  glColor3f(0, 0, 1);
  glRectf(32, 24, 64, 48);  // top-right quarter blue (fixed-function path)
  uint8_t p[3];
  gl.pixel(5, 5, p);
  EXPECT_EQ(p[0], 255); EXPECT_EQ(p[1], 0); EXPECT_EQ(p[2], 0);
  gl.pixel(50, 40, p);
  EXPECT_EQ(p[0], 0); EXPECT_EQ(p[2], 255);
  std::string png = daxtest::outputDir("support") + "/clear.png";
  EXPECT_TRUE(gl.writePNG(png));
}

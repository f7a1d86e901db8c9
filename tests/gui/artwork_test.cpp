// Screen artwork pictures: a JPEG file becomes a rectangle texture the right way up,
// and screens load only what they miss and give their names back when left.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "document/document.h"
#include "gui/gui.h"
#include "image/image.h"
#include "settings/SUtility.h"
#include "support/gl_context.h"
#include "support/test_util.h"
#include "screen_fixture.h"

namespace {

// An 800 x 600 JPEG whose top half is green and bottom half red, with a blue right
// quarter, written through the studio's own JPEG writer.
bool write_quadrant_jpeg(const std::string &path) {
  GWorldPtr g = nullptr;
  TAV_createGWorldWithSize(&g, 800, 600);
  if (!g) return false;
  for (int y = 0; y < 600; ++y) {
    unsigned char *row = TAV_getGWorldBaseAddr(g) + y * TAV_getGWorldRowBytes(g);
    for (int x = 0; x < 800; ++x) {
      unsigned char *p = row + 4 * x;
      p[0] = 255;
      p[1] = (x < 600 && y >= 300) ? 220 : 0;  // red: bottom half (row 0 is the top)
      p[2] = (x < 600 && y < 300) ? 220 : 0;   // green: top half
      p[3] = x >= 600 ? 220 : 0;               // blue: right quarter
    }
  }
  int failed = TAV_saveGWorldToFile(&g, path.c_str());
  TAV_deleteGWorld(&g);
  return failed == 0;
}

void expect_colour(const daxtest::GLContext &gl, int x, int y, int r, int g, int b) {
  uint8_t p[3];
  gl.pixel(x, y, p);
  EXPECT_NEAR(p[0], r, 12) << "at " << x << "," << y;
  EXPECT_NEAR(p[1], g, 12) << "at " << x << "," << y;
  EXPECT_NEAR(p[2], b, 12) << "at " << x << "," << y;
}

TEST(ArtworkLoading, JpegBecomesAnUprightRectangleTexture) {
  daxtest::GLContext gl(800, 600);
  ASSERT_TRUE(gl.ok()) << gl.why();
  guitest::screen_projection();
  daxtest::TempDir dir;
  const std::string path = dir.file("picture.jpg");
  ASSERT_TRUE(write_quadrant_jpeg(path));
  uint32_t texture = TAVGlobal_loadPictureFromPath(path.c_str());
  ASSERT_NE(texture, 0u);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_TEXTURE_RECTANGLE);
  glBindTexture(GL_TEXTURE_RECTANGLE, texture);
  glColor4f(1, 1, 1, 1);
  // A button-sized cut at the screen's top left, then the whole picture beside nothing.
  DrawTexturedRect(TAVRect_create(0, 0, 800, 600), TAVRect_create(0, 0, 800, 600));
  glDisable(GL_TEXTURE_RECTANGLE);
  expect_colour(gl, 100, 500, 0, 220, 0);  // top of the screen is the picture's top
  expect_colour(gl, 100, 100, 220, 0, 0);
  expect_colour(gl, 700, 300, 0, 0, 220);
  TAVGlobal_deletePicture(texture);
  EXPECT_EQ(glIsTexture(texture), GL_FALSE);
}

TEST(ArtworkLoading, UnreadablePicturesGiveNoTexture) {
  daxtest::GLContext gl(64, 64);
  ASSERT_TRUE(gl.ok()) << gl.why();
  daxtest::TempDir dir;
  const std::string text = dir.file("notes.jpg");
  ASSERT_TRUE(daxtest::writeFile(text, "not a picture at all"));
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(TAVGlobal_loadPictureFromPath(text.c_str()), 0u);
  EXPECT_EQ(TAVGlobal_loadPictureFromPath(dir.file("missing.jpg").c_str()), 0u);
  EXPECT_EQ(TAVGlobal_loadPictureFromPath(nullptr), 0u);
  EXPECT_EQ(TAVGlobal_loadPicture("no_such_picture.jpg"), 0u);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  TAVGlobal_deletePicture(0);
}

TEST(ArtworkLoading, ScreensLoadWhatTheyMissAndFreeWhatTheyLeave) {
  daxtest::GLContext gl(64, 64);
  ASSERT_TRUE(gl.ok()) << gl.why();
  memset(&TAVGlobal, 0, sizeof TAVGlobal);
  GLuint kept = 0;
  glGenTextures(1, &kept);
  glBindTexture(GL_TEXTURE_RECTANGLE, kept);  // makes the name a texture object
  glBindTexture(GL_TEXTURE_RECTANGLE, 0);
  TAVGlobal.audioNormal = kept;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  TAVGlobal_loadInterface(TAV_ARTWORK_AUDIO);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(TAVGlobal.audioNormal, kept);  // already loaded: left alone
  // The others are textures exactly when their resource picture exists here.
  const char *files[4];
  ASSERT_EQ(TAVGlobal_interfacePictures(TAV_ARTWORK_AUDIO, files), 4);
  for (int i = 1; i < 4; ++i) {
    char path[1024];
    TAV_resourceFilePath(files[i], path);
    SCOPED_TRACE(path);
    uint32_t name = *TAVGlobal_pictureSlot(TAV_ARTWORK_AUDIO, i);
    EXPECT_EQ(name != 0, exists(path) == 1);
    if (name) {
      EXPECT_EQ(glIsTexture(name), GL_TRUE);
    }
  }
  EXPECT_EQ(TAVGlobal.snapshotNormal + TAVGlobal.splashNormal + TAVGlobal.managerNormal, 0u);
  TAVGlobal_deleteInterface(TAV_ARTWORK_AUDIO);
  EXPECT_EQ(TAVGlobal.audioNormal, 0u);
  EXPECT_EQ(TAVGlobal.audioActive, 0u);
  EXPECT_EQ(TAVGlobal.audioHover, 0u);
  EXPECT_EQ(TAVGlobal.audioMeters, 0u);
  EXPECT_EQ(glIsTexture(kept), GL_FALSE);
  TAVGlobal_loadInterface(7);  // a transition has no pictures of its own
  TAVGlobal_deleteInterface(7);
}

}  // namespace

// The viewer shows a large capture from a picture decoded for its own size: the picture
// must still fill the viewer the right way round, and mirrored when asked.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <sys/stat.h>

#include <functional>

#include "document/screens.h"
#include "gui/gui.h"
#include "image/image.h"
#include "media/player.h"
#include "project/project_jpeg.h"
#include "timeline/timeline.h"
#include "timeline_fixture.h"

#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif

namespace tltest {
namespace {

struct Rgb {
  uint8_t r, g, b;
};
// Quarters of the picture as seen: top left, top right, bottom left, bottom right.
const Rgb kQuarter[4] = {{220, 30, 30}, {30, 200, 40}, {30, 40, 220}, {230, 220, 30}};

std::vector<uint8_t> quarters_jpeg(int w, int h) {
  std::vector<uint8_t> argb(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb &c = kQuarter[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)];
      uint8_t *p = &argb[(size_t(y) * w + x) * 4];
      p[0] = 255;
      p[1] = c.r;
      p[2] = c.g;
      p[3] = c.b;
    }
  std::vector<uint8_t> jpeg;
  tavjpeg::encode(argb.data(), w, h, 90, jpeg);
  return jpeg;
}

class ViewerTest : public TimelineTest {
protected:
  void TearDown() override {
    if (doc) doc->playback.textureContext = nullptr;
    TimelineTest::TearDown();
    TAVVisualContext_destroy(context);
    context = nullptr;
    ComputeCurrentResolution(160, 120);
  }
  // A one-frame project of w x h showing the four quarters, on the capture screen.
  void makeBigProject(int w, int h) {
    ComputeCurrentResolution((float)w, (float)h);
    folder = workspace.path() + "/Big";
    for (const char *sub : {"", "/Images", "/Audio", "/Data"}) mkdir((folder + sub).c_str(), 0755);
    std::vector<uint8_t> jpeg = quarters_jpeg(w, h);
    ASSERT_TRUE(daxtest::writeFile(folder + "/Images/Q.jpg", std::string(jpeg.begin(), jpeg.end())));
    proj = TAVProject_create("Big", folder.c_str(), (int16_t)w, (int16_t)h);
    TAVProject_addClip(proj);
    TAVProject_appendFrame(proj, 100, 1, "Q.jpg", "Q.jpg", "", 0, nullptr, nullptr, "", 0, 0, nullptr);
    proj->currentClip = proj->firstClip;
    doc->project = proj;
    doc->playback.currentFrame = proj->firstClip->firstFrame;
    doc->playback.currentFrameNumber = 0;
    doc->timelineScale.percentVisible = 1;
    doc->timeline.visibleTimeRange = proj->runtime;
    context = TAVVisualContext_create();
    TAVMovie_setVisualContext(proj->movie->movie, context);
    doc->playback.textureContext = context;
    goTo(TAV_INTERFACE_SNAPSHOT);
  }
  // The viewer (9, 274, 381 x 284 units on the 800 x 600 screen) drawn, then the tick that
  // takes its picture, then the screen drawn again.
  void drawAndTake() {
    TAVDocument_draw(doc);
    TAVDocument_tick(doc);
    TAVDocument_draw(doc);
    glFinish();
  }
  void textureSize(int *w, int *h) {
    glBindTexture(GL_TEXTURE_RECTANGLE, doc->playback.playTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, w);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_HEIGHT, h);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
  }
  // The colour at the middle of each quarter of the viewer as seen on screen.
  void expectQuarters(const int shownAs[4]) {
    const daxtest::GLContext &gl = doctest::sharedGL();
    const int x[2] = {9 + 381 / 4, 9 + 381 * 3 / 4}, y[2] = {274 + 284 * 3 / 4, 274 + 284 / 4};
    for (int q = 0; q < 4; ++q) {
      SCOPED_TRACE(q);
      uint8_t rgb[3];
      gl.pixel(x[q % 2] * gl.width() / 800, y[q / 2] * gl.height() / 600, rgb);
      const Rgb &want = kQuarter[shownAs[q]];
      EXPECT_NEAR(rgb[0], want.r, 12);
      EXPECT_NEAR(rgb[1], want.g, 12);
      EXPECT_NEAR(rgb[2], want.b, 12);
    }
  }

  // Just inside the viewer's top and bottom edges and a few units in from its corners: the
  // bars (#1E1E1E) of a letterboxed picture, or the picture itself (its top left and bottom
  // right quarters) when it fills the viewer.
  void expectBars(bool letterboxed) {
    const daxtest::GLContext &gl = doctest::sharedGL();
    const struct {
      int x, y, quarter;
    } points[] = {{9 + 100, 274 + 3, 2}, {9 + 280, 274 + 280, 1}, {9 + 4, 274 + 30, 2}, {9 + 376, 274 + 254, 1}};
    for (const auto &p : points) {
      SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
      uint8_t rgb[3];
      gl.pixel(p.x * gl.width() / 800, p.y * gl.height() / 600, rgb);
      const Rgb want = letterboxed ? Rgb{30, 30, 30} : kQuarter[p.quarter];
      EXPECT_NEAR(rgb[0], want.r, letterboxed ? 0 : 12);
      EXPECT_NEAR(rgb[1], want.g, letterboxed ? 0 : 12);
      EXPECT_NEAR(rgb[2], want.b, letterboxed ? 0 : 12);
    }
  }

  void keptPictureFollows(int width, int height);

  TAVVisualContext *context = nullptr;
};

TEST_F(ViewerTest, AFullHDProjectIsDecodedSmallAndShownAtItsOwnShape) {
  makeBigProject(1920, 1080);
  // The shell reports the drawing area's size; the viewer's share of it bounds the decode.
  TAVDocument_resize(doc, doctest::sharedGL().width(), doctest::sharedGL().height());
  drawAndTake();
  int32_t w = 0, h = 0, stride = 0;
  ASSERT_NE(TAVVisualContext_copyImage(context, &w, &h, &stride), nullptr);
  // 381 x 284 pixels on this screen: a quarter of the capture covers the viewer.
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 270);
  int tw = 0, th = 0;
  textureSize(&tw, &th);
  EXPECT_EQ(tw, 480);
  EXPECT_EQ(th, 270);

  struct Case {
    int reflect;
    int shownAs[4];
  } cases[] = {
      {0, {0, 1, 2, 3}},
      {1, {1, 0, 3, 2}},  // left and right swapped
      {2, {2, 3, 0, 1}},  // upside down
      {3, {3, 2, 1, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reflect);
    doc->playback.reflectFlag = c.reflect;
    TAVDocument_changed(doc);
    TAVDocument_draw(doc);
    glFinish();
    expectQuarters(c.shownAs);
    if (c.reflect == 1) doctest::sharedGL().writePNG(daxtest::outputDir("timeline") + "/viewer_1080_mirrored.png");
  }
  doc->playback.reflectFlag = 0;
  // 16:9 in the 381 x 284 viewer: 381 x 214.3, with bars of 34.8 units above and below in the
  // viewer panels' dark.
  expectBars(true);
}

TEST_F(ViewerTest, A4By3HDProjectFillsTheViewer) {
  makeBigProject(1440, 1080);
  drawAndTake();
  const int straight[4] = {0, 1, 2, 3};
  expectQuarters(straight);
  expectBars(false);
}

TEST_F(ViewerTest, SmallCapturesKeepTheirExactPixels) {
  makeBigProject(640, 480);
  drawAndTake();
  int32_t w = 0, h = 0, stride = 0;
  ASSERT_NE(TAVVisualContext_copyImage(context, &w, &h, &stride), nullptr);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  const int straight[4] = {0, 1, 2, 3};
  expectQuarters(straight);
}

// The shown frame is kept while it stands still, letterboxed or not. Mirroring it, replacing
// the texture's contents and moving the screen in the window must each show on the next
// drawings, and the kept copy must be what drawing the frame afresh gives.
void ViewerTest::keptPictureFollows(int width, int height) {
  makeBigProject(width, height);
  drawAndTake();
  ASSERT_NE(doc->playback.playTexture, 0u);
  const daxtest::GLContext &gl = doctest::sharedGL();
  // The viewer's own copy is under test, not the whole screen's: each drawing follows a
  // change somewhere, so the whole screen is drawn.
  auto drawThrice = [&] {
    for (int i = 0; i < 3; ++i) {
      TAVDocument_changed(doc);
      TAVDocument_draw(doc);
    }
    glFinish();
    return gl.readRGB();
  };
  const struct {
    const char *name;
    std::function<void()> change;
  } cases[] = {
      {"as it is", [] {}},
      {"mirrored", [&] { doc->playback.reflectFlag = 1; }},
      {"upside down", [&] { doc->playback.reflectFlag = 2; }},
      {"another picture in the same texture",
       [&] {
         int tw = 0, th = 0;
         textureSize(&tw, &th);
         std::vector<uint8_t> grey((size_t)tw * th * 4, 90);
         TAV_glUpdateTextureFromPixmap(doc->playback.playTexture, grey.data(), GL_UNSIGNED_INT_8_8_8_8, tw * 4, 0,
                                       0, tw, th);
       }},
      {"the screen moved in the window", [] { glViewport(30, 20, 800, 600); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const int hitsBefore = TAV_viewerPictureHits(doc);
    c.change();
    std::vector<uint8_t> kept = drawThrice();
    EXPECT_GT(TAV_viewerPictureHits(doc), hitsBefore) << "the third drawing should put the frame back";
    TAV_setKeptPicturesEnabled(0);
    TAVDocument_draw(doc);
    glFinish();
    std::vector<uint8_t> fresh = gl.readRGB();
    TAV_setKeptPicturesEnabled(1);
    ASSERT_EQ(kept.size(), fresh.size());
    size_t differing = 0;
    for (size_t i = 0; i < kept.size(); ++i) differing += kept[i] != fresh[i];
    EXPECT_EQ(differing, 0u);
  }
  // After the picture was replaced with grey, grey is what the viewer shows.
  glViewport(0, 0, 800, 600);
  doc->playback.reflectFlag = 0;
  TAVDocument_draw(doc);
  uint8_t rgb[3];
  gl.pixel((9 + 190) * gl.width() / 800, (274 + 142) * gl.height() / 600, rgb);
  EXPECT_EQ(rgb[0], 90);
  EXPECT_EQ(rgb[1], 90);
  EXPECT_EQ(rgb[2], 90);
}

TEST_F(ViewerTest, TheViewersKeptPictureFollowsItsFrameAndMirroring) { keptPictureFollows(640, 480); }
TEST_F(ViewerTest, TheViewersKeptLetterboxedPictureFollowsItsFrameAndMirroring) { keptPictureFollows(1280, 720); }

}  // namespace
}  // namespace tltest

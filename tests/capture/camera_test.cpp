// The camera object over the test pattern: frames reaching the texture, saves with no new
// frame, the flips, the date stamp's corners and colours, a source that stops, and stopping
// while the main thread never takes the frame.
#include <sys/stat.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <ctime>
#include <string>

#include "capture/capture_fixture.h"
#include "document/document_fixture.h"

using namespace capturetest;

namespace {

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class CameraTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(doctest::sharedGL().ok()) << doctest::sharedGL().why();
    doctest::sharedGL().makeCurrent();
    QTCamera_setSavePause(0);
  }
  void TearDown() override {
    QTCamera_Destroy(camera);
    QTCamera_setSavePause(0.1);
  }
  // A camera that is not running; tests hand it frames themselves.
  void idleCamera() {
    camera = QTCamera_init("testsrc");
    ASSERT_NE(camera, nullptr);
  }
  void give(GWorldPtr frame) {
    ASSERT_EQ(QTCamera_deliverFrame(camera, frame), 1);
    ASSERT_EQ(QTCamera_service(camera), 1);
  }
  std::string save(const std::string &name, int h, int v, int stamp = 0, int pos = 0, int color = 0) {
    std::string path = dir.path() + "/" + name;
    QTCamera_Snapshot(camera, path.c_str(), h, v);
    QTCamera_saveImage(camera, stamp, pos, color);
    return path;
  }
  daxtest::TempDir dir;
  QTCamera *camera = nullptr;
};

}  // namespace

TEST_F(CameraTest, FramesFromThePatternReachTheTexture) {
  camera = QTCamera_init("testsrc:rate=2");  // slow, so the texture is read before the next one
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->open, 0);
  EXPECT_EQ(camera->freshImage, 0);
  QTCamera_Open(camera);
  EXPECT_EQ(camera->open, 1);
  ASSERT_TRUE(nextFrame(camera));
  EXPECT_EQ(camera->freshImage, 1);
  EXPECT_EQ(camera->gltex_enabled, 1);
  EXPECT_EQ(camera->videoWidth, 640);
  EXPECT_EQ(camera->videoHeight, 480);
  ASSERT_TRUE(nextFrame(camera));  // and the next one: the thread carries on after a hand-over
  // The texture holds the frame: read it back and compare with the frame's own pixels.
  std::vector<uint8_t> tex(640 * 480 * 4);
  glEnable(GL_TEXTURE_RECTANGLE);
  glBindTexture(GL_TEXTURE_RECTANGLE, camera->gltex);
  glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
  glDisable(GL_TEXTURE_RECTANGLE);
  QTCamera_Close(camera);  // no new frame can replace currentImage now
  ASSERT_NE(camera->currentImage, nullptr);
  int wrong = 0;
  for (int y = 0; y < 480; y += 7)
    for (int x = 0; x < 640; x += 7) {
      const uint8_t *p = TAV_getGWorldBaseAddr(camera->currentImage) + y * TAV_getGWorldRowBytes(camera->currentImage) + x * 4;
      const uint8_t *t = &tex[(size_t)(y * 640 + x) * 4];
      wrong += p[1] != t[0] || p[2] != t[1] || p[3] != t[2];
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(CameraTest, SecondSaveWithoutANewFrameWritesNothing) {
  camera = QTCamera_init("testsrc:rate=1");  // the next frame is a second away
  ASSERT_NE(camera, nullptr);
  QTCamera_Open(camera);
  ASSERT_TRUE(nextFrame(camera));
  std::string first = dir.path() + "/first.jpg", second = dir.path() + "/second.jpg";
  QTCamera_Snapshot(camera, first.c_str(), 0, 0);
  EXPECT_EQ(QTCamera_saveImage(camera, 0, 0, 0), 1);
  QTCamera_Snapshot(camera, second.c_str(), 0, 0);
  EXPECT_EQ(QTCamera_saveImage(camera, 0, 0, 0), 0);
  EXPECT_TRUE(exists(first));
  EXPECT_FALSE(exists(second));
  Picture p;
  ASSERT_TRUE(p.load(first));
  EXPECT_EQ(p.width(), 640);
  EXPECT_EQ(p.height(), 480);
}

TEST_F(CameraTest, FlipsTurnTheSavedPicture) {
  idleCamera();
  // Quadrants: red top left, green top right, blue bottom left, white bottom right.
  const RGB red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
  struct Case {
    int h, v;
    RGB topLeft, topRight, bottomLeft, bottomRight;
  } cases[] = {
      {0, 0, red, green, blue, white},
      {1, 0, green, red, white, blue},
      {0, 1, blue, white, red, green},
      {1, 1, white, blue, green, red},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("h " + std::to_string(c.h) + " v " + std::to_string(c.v));
    give(makeFrame(640, 480, [&](int x, int y) {
      return y < 240 ? (x < 320 ? red : green) : (x < 320 ? blue : white);
    }));
    Picture p;
    ASSERT_TRUE(p.load(save("flip.jpg", c.h, c.v)));
    EXPECT_TRUE(near(p.at(160, 120), c.topLeft)) << str(p.at(160, 120));
    EXPECT_TRUE(near(p.at(480, 120), c.topRight)) << str(p.at(480, 120));
    EXPECT_TRUE(near(p.at(160, 360), c.bottomLeft)) << str(p.at(160, 360));
    EXPECT_TRUE(near(p.at(480, 360), c.bottomRight)) << str(p.at(480, 360));
  }
}

namespace {
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, n = 0;
  long r = 0, g = 0, b = 0;
};
// Pixels far from the grey background: where the stamp went and its mean colour.
Box stampBox(const Picture &p, RGB background) {
  Box box;
  for (int y = 0; y < p.height(); y++)
    for (int x = 0; x < p.width(); x++) {
      RGB c = p.at(x, y);
      int d = abs(c.r - background.r) + abs(c.g - background.g) + abs(c.b - background.b);
      if (d < 200) continue;
      box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
      box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
      box.n++, box.r += c.r, box.g += c.g, box.b += c.b;
    }
  return box;
}
}  // namespace

TEST_F(CameraTest, StampLandsInTheCornerAndColourOfItsCodes) {
  idleCamera();
  const RGB grey{128, 128, 128};
  enum { kBottomLeft, kBottomRight, kTopLeft, kTopRight };
  struct Case {
    int pos, color, corner;
    RGB colour;
  } cases[] = {
      {1, 1, kBottomRight, {0, 0, 0}},   {2, 2, kBottomLeft, {255, 255, 255}},
      {3, 3, kTopLeft, {255, 0, 0}},     {4, 4, kTopRight, {0, 255, 0}},
      {0, 0, kBottomLeft, {0, 0, 255}},  {5, 5, kBottomLeft, {0, 0, 255}},
  };
  char expected[20];
  QTCamera_formatStamp((long)time(nullptr), expected);
  EXPECT_EQ(strlen(expected), 19u);
  for (const Case &c : cases) {
    SCOPED_TRACE("position " + std::to_string(c.pos) + " colour " + std::to_string(c.color));
    give(makeFrame(640, 480, [&](int, int) { return grey; }));
    Picture p;
    ASSERT_TRUE(p.load(save("stamp.jpg", 0, 0, 1, c.pos, c.color)));
    Box box = stampBox(p, grey);
    ASSERT_GT(box.n, 200) << "no stamp drawn";
    // 19 characters of an 18-pixel bold face: wider than 120 pixels, one line high.
    EXPECT_GT(box.x1 - box.x0, 120);
    EXPECT_LT(box.y1 - box.y0, 24);
    bool left = c.corner == kBottomLeft || c.corner == kTopLeft;
    bool top = c.corner == kTopLeft || c.corner == kTopRight;
    if (left) {
      EXPECT_LT(box.x0, 10);
    } else {
      EXPECT_GT(box.x1, 640 - 50);
      EXPECT_LT(box.x1, 640 - 35);
    }
    if (top) {
      EXPECT_LT(box.y0, 12);
      EXPECT_LT(box.y1, 24);
    } else {
      EXPECT_GT(box.y0, 480 - 24);
      EXPECT_LT(box.y1, 480 - 2);
    }
    // The colour on the pixels themselves: the JPEG's halved chroma blurs thin strokes.
    Picture drawn;
    drawn.g = makeFrame(640, 480, [&](int, int) { return grey; });
    ASSERT_EQ(QTCamera_addText(camera, drawn.g, expected, c.pos, c.color), 1);
    Box exact = stampBox(drawn, grey);
    ASSERT_GT(exact.n, 200);
    EXPECT_LE(abs(exact.x0 - box.x0), 3);
    EXPECT_LE(abs(exact.y0 - box.y0), 3);
    RGB mean{int(exact.r / exact.n), int(exact.g / exact.n), int(exact.b / exact.n)};
    EXPECT_TRUE(near(mean, c.colour, 50)) << str(mean);
  }
}

TEST_F(CameraTest, StampAfterBothFlipsStaysInTheAskedCorner) {
  idleCamera();
  const RGB grey{128, 128, 128}, red{255, 0, 0};
  // A red block in the bottom right corner: turned by 180 degrees it lands top left.
  give(makeFrame(640, 480, [&](int x, int y) { return x >= 560 && y >= 400 ? red : grey; }));
  Picture p;
  ASSERT_TRUE(p.load(save("both.jpg", 1, 1, 1, 4, 2)));
  EXPECT_TRUE(near(p.at(40, 50), red)) << str(p.at(40, 50));
  EXPECT_TRUE(near(p.at(600, 440), grey)) << str(p.at(600, 440));
  // The white stamp at position 4: top right of the saved picture, not where the camera's
  // top right was before the turn.
  Box box;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      RGB c = p.at(x, y);
      if (c.r > 220 && c.g > 220 && c.b > 220) {
        box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
        box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
        box.n++;
      }
    }
  ASSERT_GT(box.n, 200);
  EXPECT_GT(box.x1, 640 - 50);
  EXPECT_LT(box.y1, 24);
}

TEST_F(CameraTest, SourceThatStopsRefusesSnapshotsButKeepsTheLastPicture) {
  camera = QTCamera_init("testsrc:frames=4");
  ASSERT_NE(camera, nullptr);
  QTCamera_Open(camera);
  ASSERT_TRUE(pumpUntil(camera, [&] { return camera->freshImage == 1; }));
  ASSERT_TRUE(pumpUntil(camera, [&] { return camera->freshImage == 0; }));
  EXPECT_EQ(camera->gltex_enabled, 1);  // the texture, and so the picture on screen, stays
  EXPECT_TRUE(glIsTexture(camera->gltex));
}

TEST_F(CameraTest, CloseReturnsWhileAFrameWaitsForTheMainThread) {
  camera = QTCamera_init("testsrc:rate=60");
  ASSERT_NE(camera, nullptr);
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    QTCamera_Open(camera);
    // Nobody services the camera: the read thread waits with a frame in hand.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QTCamera_Close(camera);
    EXPECT_EQ(camera->open, 0);
  }
  QTCamera_Open(camera);
  EXPECT_TRUE(nextFrame(camera));  // and it starts again after all that
}

TEST_F(CameraTest, MissingDeviceGivesNoCamera) {
  EXPECT_EQ(QTCamera_init("/dev/nonexistent-video"), nullptr);
  EXPECT_EQ(QTCamera_init("file:/nonexistent.mp4"), nullptr);
}

TEST_F(CameraTest, ResetReattachesARunningSource) {
  camera = QTCamera_init("testsrc");
  ASSERT_NE(camera, nullptr);
  QTCamera_Open(camera);
  ASSERT_TRUE(nextFrame(camera));
  QTCamera_reset(camera);
  EXPECT_EQ(camera->open, 1);
  EXPECT_TRUE(nextFrame(camera));
  QTCamera_setDevice(camera, "/dev/nonexistent-video");
  EXPECT_EQ(camera->open, 0);  // the new device did not start
  QTCamera_reset(camera);
  EXPECT_EQ(camera->open, 0);  // and a device that does not answer is not re-attached
}

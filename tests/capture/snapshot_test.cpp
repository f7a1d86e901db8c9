// The capture tab on a real new project with the test-pattern camera: where snapshots land,
// what becomes current, selected and onion skin, the display time, the mended snapshot that
// finds no new frame, the opacity slider, and the mirrored live picture under an upright
// onion skin.
#include <sys/stat.h>

#include <dirent.h>

#include <GL/gl.h>

#include <regex>
#include <string>
#include <vector>

#include "capture/camera_project_fixture.h"
#include "capture/capture_fixture.h"
#include "capture/snapshot.h"
#include "document/document_fixture.h"
#include "timeline/frame_operations.h"
#include "project/project_jpeg.h"
#include "project/project_ops.h"
#include "support/test_util.h"

using namespace capturetest;

namespace {

std::vector<int> g_effects;

void record_fx(void *, int n) { g_effects.push_back(n); }

class SnapshotTest : public CameraProjectTest {
protected:
  void SetUp() override {
    CameraProjectTest::SetUp();
    if (HasFatalFailure()) return;
    g_effects.clear();
    doc->sound_api.startFX = record_fx;
    savedAppend = doc->preferences.appendMode;
  }
  void TearDown() override {
    doc->preferences.appendMode = savedAppend;
    CameraProjectTest::TearDown();
  }
  void newFilm(const char *location = "testsrc", int width = 0, int height = 0) {
    newProjectOn("Film", TAV_INTERFACE_SNAPSHOT, location, width, height);
  }
  // One snapshot after a new frame reached the texture; returns the new frame's index.
  int snap() {
    EXPECT_TRUE(nextFrame(doc->camera));
    EXPECT_EQ(TAVDocument_snapFromCamera(doc, 0), 1);
    return doc->timeline.selectionStart;
  }
  TAVFrame *frameAt(int i) { return TAVProject_getFrame(doc->project, i); }
  std::string imagePath(TAVFrame *f) { return std::string(doc->project->path) + "/Images/" + f->fileName; }
  void key(uint8_t k) { TAVDocument_keyDownM(doc, k, 0); }
  TAVPoint at(float x, float y) { return TAVPoint_create(x / 800.0f, y / 600.0f); }
  // The screen drawn once over black, kept as build/test-output/capture/<name>.png. Each
  // drawing follows fields set directly, which the code setting them reports.
  void render(const char *name) {
    TAVDocument_changed(doc);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    TAVDocument_draw(doc);
    glFinish();
    doctest::sharedGL().writePNG(daxtest::outputDir("capture") + "/" + name + ".png");
  }
  RGB sample(int x, int y) {
    uint8_t rgb[3];
    doctest::sharedGL().pixel(x, y, rgb);
    return RGB{rgb[0], rgb[1], rgb[2]};
  }
  int savedAppend = 1;
};

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

TEST_F(SnapshotTest, FirstSnapshotOfANewProject) {
  newFilm();
  doc->preferences.appendMode = 0;  // the empty selection gives a negative position
  doc->project->modified = 0;
  ASSERT_EQ(doc->timeline.selectionStart, -1);
  EXPECT_EQ(snap(), 0);
  ASSERT_EQ(frames(), 1);
  TAVFrame *f = frameAt(0);
  EXPECT_TRUE(std::regex_match(f->fileName, std::regex("Image[0-9a-f]{4,}1\\.jpg"))) << f->fileName;
  EXPECT_STREQ(f->origFileName, f->fileName);
  EXPECT_TRUE(exists(imagePath(f)));
  EXPECT_EQ(f->visibleTime, 100);  // a new clip runs at 10 frames per second
  EXPECT_EQ(doc->playback.currentFrame, f);
  EXPECT_EQ(doc->playback.currentFrameNumber, 0);
  EXPECT_EQ(doc->timeline.selectionStart, 0);
  EXPECT_EQ(doc->timeline.selectionRange, 1);
  EXPECT_EQ(doc->onionSkinning.currentFrame, f);
  EXPECT_EQ(doc->project->imageCount, 1);
  EXPECT_EQ(doc->project->modified, 1);
  EXPECT_GE(f->thumbIndex, 0);
  EXPECT_EQ(g_effects, std::vector<int>{1});
}

// Names count from the image counter, which goes back on a delete or an undo: a name that is
// already taken in Images (a frame still in use, a picture kept for redo) is passed over.
TEST_F(SnapshotTest, ASnapshotNeverWritesOverAPictureInImages) {
  newFilm();
  snap();
  const std::string images = std::string(doc->project->path) + "/Images/";
  std::vector<std::string> taken;
  const long now = (long)time(nullptr);
  for (long t = now; t <= now + 2; t++) {  // whichever second the next shot falls in
    char name[64];
    snprintf(name, sizeof name, "Image%04lx%d.jpg", t, doc->project->imageCount + 1);
    taken.push_back(name);
    FILE *f = fopen((images + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("kept", f);
    fclose(f);
  }
  snap();
  ASSERT_EQ(frames(), 2);
  EXPECT_EQ(doc->project->imageCount, 2);
  TAVFrame *shot = frameAt(1);
  for (const std::string &name : taken) {
    SCOPED_TRACE(name);
    EXPECT_STRNE(shot->fileName, name.c_str());
    FILE *f = fopen((images + name).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char text[8] = {};
    EXPECT_EQ(fread(text, 1, sizeof text, f), 4u);
    fclose(f);
    EXPECT_STREQ(text, "kept");
  }
  EXPECT_TRUE(exists(imagePath(shot)));
  EXPECT_STREQ(shot->origFileName, shot->fileName);
}

TEST_F(SnapshotTest, SnapshotWithoutANewFrameAddsNoFrame) {
  newFilm("testsrc:rate=1");
  snap();
  doc->project->modified = 0;
  // Straight away: the camera has no frame it has not saved yet.
  EXPECT_EQ(TAVDocument_snapFromCamera(doc, 0), 0);
  EXPECT_EQ(frames(), 1);
  EXPECT_EQ(doc->project->imageCount, 1);
  EXPECT_EQ(doc->project->modified, 0);
  EXPECT_EQ(g_effects.size(), 1u);
}

std::string contents(const std::string &path) {
  std::string bytes;
  daxtest::readFile(path, bytes);
  return bytes;
}

std::vector<std::string> folderFiles(const std::string &folder) {
  std::vector<std::string> names;
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.' || strlen(e->d_name) > 2) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A snapshot whose picture cannot be written adds no frame, leaves nothing in Images and
// tells the user why; the frames already taken keep their pictures, and the next snapshot
// that can be written is added as usual.
TEST_F(SnapshotTest, ASnapshotThatCannotBeWrittenSaysSoAndLosesNothing) {
  newFilm();
  snap();
  snap();
  const std::string images = std::string(doc->project->path) + "/Images";
  const std::vector<std::string> before = folderFiles(images);
  ASSERT_EQ(before.size(), 2u);
  const std::string first = contents(images + "/" + before[0]);
  const int imageCount = doc->project->imageCount;
  doctest::gRequests.clear();
  doc->project->modified = 0;
  ASSERT_TRUE(nextFrame(doc->camera));
  {
    daxtest::FileSizeLimit limit(512);  // cuts the write off as a full disk does
    EXPECT_EQ(TAVDocument_snapFromCamera(doc, 0), -1);
  }
  EXPECT_EQ(frames(), 2);
  EXPECT_EQ(doc->project->imageCount, imageCount);
  EXPECT_EQ(doc->project->modified, 0);
  EXPECT_EQ(folderFiles(images), before);
  EXPECT_EQ(contents(images + "/" + before[0]), first);
  ASSERT_EQ(doctest::gRequests.size(), 1u);
  EXPECT_EQ(doctest::gRequests[0].code, TAV_REQUEST_ALERT_WARNING);
  const std::string &text = doctest::gRequests[0].text;
  EXPECT_NE(text.find("The snapshot could not be saved as " + images + "/Image"), std::string::npos) << text;
  EXPECT_NE(text.find(strerror(EFBIG)), std::string::npos) << text;
  EXPECT_NE(text.find("the frames already taken are safe"), std::string::npos) << text;
  EXPECT_EQ(g_effects.size(), 2u);  // no shutter sound for it

  snap();
  EXPECT_EQ(frames(), 3);
  EXPECT_EQ(folderFiles(images).size(), 3u);
}

TEST_F(SnapshotTest, InsertPositionFollowsAppendMode) {
  newFilm();
  for (int i = 0; i < 8; i++) snap();
  ASSERT_EQ(frames(), 8);
  struct Case {
    int append, expected;
  } cases[] = {{0, 6}, {1, 9}};
  for (const Case &c : cases) {
    SCOPED_TRACE("append " + std::to_string(c.append));
    doc->preferences.appendMode = (uint8_t)c.append;
    doc->timeline.selectionStart = 3;
    doc->timeline.selectionRange = 3;
    int before = doc->project->imageCount;
    int index = snap();
    EXPECT_EQ(index, c.expected);
    EXPECT_EQ(doc->timeline.selectionRange, 1);
    // The times read out for the selection are the new frame's.
    EXPECT_EQ(doc->timeline.selectionStartTime, GetFrameStartTime(doc, c.expected));
    EXPECT_EQ(doc->timeline.selectionDuration, frameAt(c.expected)->visibleTime);
    EXPECT_GT(doc->timeline.selectionStartTime, 0);
    EXPECT_EQ(doc->playback.currentFrameNumber, c.expected);
    std::string name = frameAt(c.expected)->fileName;
    EXPECT_NE(name.find(std::to_string(before + 1) + ".jpg"), std::string::npos) << name;
  }
}

TEST_F(SnapshotTest, OnionSkinAdvancesWithTheNewestFrameUnlessMovedBack) {
  newFilm();
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    int index = snap();
    EXPECT_EQ(doc->onionSkinning.currentFrame, frameAt(index));
  }
  // The user steps the onion skin back one frame with its button; it then stays put.
  TAVFrame *back = frameAt(1);
  TAVDocument_mouseDownM(doc, at(690, 220), 0);
  TAVDocument_mouseUpM(doc, at(690, 220), 0);
  ASSERT_EQ(doc->onionSkinning.currentFrame, back);
  snap();
  EXPECT_EQ(doc->onionSkinning.currentFrame, back);
  EXPECT_EQ(frames(), 4);
}

TEST_F(SnapshotTest, TwelveFramesPerSecondGive83Milliseconds) {
  newFilm();
  doc->project->currentClip->framerate = 12;
  int index = snap();
  EXPECT_EQ(frameAt(index)->visibleTime, 83);
}

TEST_F(SnapshotTest, SpaceSnapsAndTheArrowsStep) {
  newFilm();
  for (int i = 0; i < 2; i++) {
    ASSERT_TRUE(nextFrame(doc->camera));
    key(32);
  }
  EXPECT_EQ(frames(), 2);
  EXPECT_EQ(doc->playback.currentFrameNumber, 1);
  key(2);
  EXPECT_EQ(doc->playback.currentFrameNumber, 0);
  key(2);  // sticky at the start
  EXPECT_EQ(doc->playback.currentFrameNumber, 0);
  key(3);
  EXPECT_EQ(doc->playback.currentFrameNumber, 1);
  int before = doctest::countRequests(TAV_REQUEST_DELETE_WARNING);
  key(127);
  EXPECT_EQ(doctest::countRequests(TAV_REQUEST_DELETE_WARNING), before + 1);
}

TEST_F(SnapshotTest, NoCameraMeansNoSnapshot) {
  newFilm();
  QTCamera_Close(doc->camera);
  EXPECT_EQ(TAVDocument_snapFromCamera(doc, 0), 0);
  EXPECT_EQ(frames(), 0);
  EXPECT_TRUE(g_effects.empty());
}

TEST_F(SnapshotTest, ACameraGoneSaysSoOnSpaceAndTheMessageGoesWhenItIsBack) {
  newFilm("testsrc:frames=3");
  ASSERT_TRUE(nextFrame(doc->camera));
  key(32);
  ASSERT_EQ(frames(), 1);
  EXPECT_EQ(doc->contexthelp.message, nullptr);
  // The pattern ends after its third frame, as a camera pulled out would.
  ASSERT_TRUE(pumpUntil(doc->camera, [&] { return doc->camera->freshImage == 0; }));
  key(32);
  EXPECT_EQ(frames(), 1);
  EXPECT_STREQ(doc->contexthelp.message, TAVSnapshot_cameraAwayText);
  TAVDocument_tick(doc);  // still gone: the message stays
  EXPECT_STREQ(doc->contexthelp.message, TAVSnapshot_cameraAwayText);
  // Chosen again: the first picture takes the message away, and Space takes a frame.
  QTCamera_reset(doc->camera);
  ASSERT_TRUE(nextFrame(doc->camera));
  TAVDocument_tick(doc);
  EXPECT_EQ(doc->contexthelp.message, nullptr);
  key(32);
  EXPECT_EQ(frames(), 2);
}

TEST_F(SnapshotTest, OpacitySliderClampsAndIgnoresInputWhileOff) {
  newFilm();
  struct Case {
    float dragX, expected;
  } cases[] = {{700, 0.6f}, {743, 1.0f}, {790, 1.0f}, {600, 0.0f}, {660, 0.2f}};
  TAVDocument_mouseDownM(doc, at(650, 186), 0);
  EXPECT_NEAR(doc->onionSkinning.opacity, 0.1f, 1e-4);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dragX);
    TAVDocument_mouseDragM(doc, at(c.dragX, 186), 0);
    EXPECT_NEAR(doc->onionSkinning.opacity, c.expected, 1e-4);
  }
  TAVDocument_mouseUpM(doc, at(660, 186), 0);
  ASSERT_EQ(toggleOnionSkin(doc), 0);
  TAVDocument_mouseDownM(doc, at(730, 186), 0);
  TAVDocument_mouseDragM(doc, at(700, 186), 0);
  TAVDocument_mouseUpM(doc, at(700, 186), 0);
  EXPECT_NEAR(doc->onionSkinning.opacity, 0.2f, 1e-4);
}

TEST_F(SnapshotTest, MirroredLivePictureAndFrameUnderAnUprightOnionSkin) {
  newFilm("testsrc:rate=1");
  ASSERT_TRUE(nextFrame(doc->camera));
  const RGB red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0}, yellow{255, 255, 0};
  auto halves = [](RGB l, RGB r) { return [=](int x, int) { return x < 320 ? l : r; }; };
  // The onion-skin frame: green on the left, yellow on the right, saved unmirrored.
  ASSERT_EQ(QTCamera_deliverFrame(doc->camera, makeFrame(640, 480, halves(green, yellow))), 1);
  ASSERT_EQ(TAVDocument_snapFromCamera(doc, 0), 1);
  // The live picture: red left, blue right, with mirroring on.
  doc->playback.reflectFlag = 1;
  ASSERT_EQ(QTCamera_deliverFrame(doc->camera, makeFrame(640, 480, halves(red, blue))), 1);
  ASSERT_EQ(QTCamera_service(doc->camera), 1);

  // Camera view: 409, 274, 381 x 284; sample a quarter in from each side, mid height.
  auto sample = [&](int x) { return SnapshotTest::sample(x, 416); };
  doc->onionSkinning.enabled = 0;
  render("live_mirrored");
  EXPECT_TRUE(near(sample(500), blue)) << str(sample(500));
  EXPECT_TRUE(near(sample(700), red)) << str(sample(700));

  doc->onionSkinning.enabled = 1;
  doc->onionSkinning.opacity = 1.0f;
  render("onion_upright");
  EXPECT_TRUE(near(sample(500), green)) << str(sample(500));
  EXPECT_TRUE(near(sample(700), yellow)) << str(sample(700));

  doc->onionSkinning.opacity = 0.3f;
  render("onion_over_live");
  // 30 % green over blue on the left.
  RGB mix = sample(500);
  EXPECT_TRUE(near(mix, RGB{0, 77, 179}, 30)) << str(mix);

  // The saved frame is mirrored like the live picture.
  ASSERT_EQ(TAVDocument_snapFromCamera(doc, 0), 1);
  Picture p;
  ASSERT_TRUE(p.load(imagePath(doc->playback.currentFrame)));
  EXPECT_TRUE(near(p.at(100, 240), blue)) << str(p.at(100, 240));
  EXPECT_TRUE(near(p.at(540, 240), red)) << str(p.at(540, 240));
}

// A 16:9 camera in the 381 x 284 camera view: the live picture and the onion skin over it are
// 381 x 214.3, with bars of 34.8 units above and below in the viewer panels' dark.
TEST_F(SnapshotTest, A16By9CameraAndItsOnionSkinAreLetterboxed) {
  newFilm("testsrc:rate=1", 1280, 720);
  ASSERT_EQ(gCurrentCameraResW, 1280);
  ASSERT_EQ(gCurrentCameraResH, 720);
  ASSERT_TRUE(nextFrame(doc->camera));
  const RGB red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0}, yellow{255, 255, 0}, bar{30, 30, 30};
  auto halves = [](RGB l, RGB r) { return [=](int x, int) { return x < 640 ? l : r; }; };
  ASSERT_EQ(QTCamera_deliverFrame(doc->camera, makeFrame(1280, 720, halves(green, yellow))), 1);
  ASSERT_EQ(TAVDocument_snapFromCamera(doc, 0), 1);
  ASSERT_EQ(QTCamera_deliverFrame(doc->camera, makeFrame(1280, 720, halves(red, blue))), 1);
  ASSERT_EQ(QTCamera_service(doc->camera), 1);

  // Camera view 409, 274, 381 x 284: the picture from y 308.8 to 523.2; its left and right
  // halves sampled at x 500 and 700.
  const struct {
    const char *name;
    int onion;
    RGB left, right;
  } cases[] = {{"live_16x9", 0, red, blue}, {"onion_16x9", 1, green, yellow}};
  doc->onionSkinning.opacity = 1.0f;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    doc->onionSkinning.enabled = c.onion;
    render(c.name);
    for (int x : {500, 700})
      for (int y : {274 + 20, 274 + 264}) EXPECT_TRUE(near(sample(x, y), bar, 0)) << x << "," << y << " " << str(sample(x, y));
    for (int y : {274 + 40, 274 + 244}) {
      EXPECT_TRUE(near(sample(500, y), c.left)) << y << " " << str(sample(500, y));
      EXPECT_TRUE(near(sample(700, y), c.right)) << y << " " << str(sample(700, y));
    }
  }
}

// A 16:9 project: the camera delivers at the project's size whatever it captures at, and the
// pictures are written at that size; a 4:3 camera's picture is cropped to the shape (its top
// and bottom go), not stretched.
TEST_F(SnapshotTest, WideProjectCapturesAtItsOwnSize) {
  const std::string movie = workspace.file("tall.mp4");
  // 4:3, green, with red bands along the top and bottom eighths that a crop to 16:9 removes.
  ASSERT_EQ(daxtest::run("ffmpeg -loglevel error -y -f lavfi -i color=c=0x00ff00:s=320x240:r=20:d=0.5 "
                         "-vf drawbox=y=0:w=320:h=28:c=red:t=fill,drawbox=y=212:w=320:h=28:c=red:t=fill "
                         "-pix_fmt yuv420p " + movie),
            0);
  struct Case { std::string camera; bool bands; };
  const Case cases[] = {{"testsrc", false}, {"file:" + movie, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.camera);
    newProjectOn("Wide", TAV_INTERFACE_SNAPSHOT, c.camera.c_str(), 1280, 720);
    EXPECT_EQ(doc->project->width, 1280);
    EXPECT_EQ(doc->project->height, 720);
    EXPECT_EQ(gCurrentCameraResW, 1280);
    EXPECT_EQ(gCurrentCameraResH, 720);
    EXPECT_EQ(doc->camera->videoWidth, 1280);
    EXPECT_EQ(doc->camera->videoHeight, 720);
    for (int i = 0; i < 2; ++i) snap();
    ASSERT_EQ(frames(), 2);
    for (int i = 0; i < 2; ++i) {
      std::string file;
      ASSERT_TRUE(daxtest::readFile(imagePath(frameAt(i)), file));
      std::vector<uint8_t> bytes(file.begin(), file.end());
      int w = 0, h = 0;
      ASSERT_TRUE(tavjpeg::pictureSize(bytes.data(), bytes.size(), &w, &h));
      EXPECT_EQ(w, 1280);
      EXPECT_EQ(h, 720);
      if (!c.bands) continue;
      std::vector<uint8_t> argb;
      ASSERT_TRUE(tavjpeg::decodeTo(bytes.data(), bytes.size(), 1280, 720, argb));
      for (int y : {2, 360, 717}) {
        SCOPED_TRACE(y);
        const uint8_t *p = &argb[((size_t)y * 1280 + 640) * 4];
        EXPECT_LT(p[1], 60);   // no red band: the picture's top and bottom were cropped
        EXPECT_GT(p[2], 200);
      }
    }
    TAVDocument_closeProject(doc);
  }
}

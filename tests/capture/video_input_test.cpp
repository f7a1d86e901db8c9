// Video sources without hardware: the test pattern, a movie file made here with ffmpeg, the
// centred crop, the end of a source and the device list.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "media/video_input.h"
#include "support/test_util.h"

namespace {

// Each row carries 32 spare bytes after its pixels (a 640-pixel row takes 2592 bytes), so a source
// that ignores rowBytes puts its rows in the wrong place. f.pixels points into this object's own
// vector; a copy would still point at the original's buffer.
struct Frame {
  std::vector<uint8_t> pixels;
  MEDIA_VideoFrame f;
  Frame(int w, int h) : pixels(size_t(w * 4 + 32) * h) {
    f.pixels = pixels.data();
    f.rowBytes = w * 4 + 32;
    f.width = w;
    f.height = h;
  }
  // Steps by rowBytes, not by width. The checks below read the four bytes as alpha, red, green,
  // blue.
  const uint8_t *at(int x, int y) const { return pixels.data() + y * f.rowBytes + x * 4; }
};

// Source size and asked size, then the expected rectangle in source pixels. For 1280x720 asked as
// 4:3 the height stays 720, the width becomes 720 * 4 / 3 = 960, and x is (1280 - 960) / 2 = 160.
struct CropCase {
  int w, h, outW, outH;
  int x, y, cw, ch;
};

const CropCase kCrops[] = {
    {640, 480, 640, 480, 0, 0, 640, 480},     // already 4:3
    {1280, 720, 640, 480, 160, 0, 960, 720},  // wide: the sides go
    {1920, 1080, 640, 480, 240, 0, 1440, 1080},
    {480, 640, 640, 480, 0, 140, 480, 360},   // portrait: top and bottom go
    {320, 240, 1280, 720, 0, 30, 320, 180},   // asking for 16:9 from 4:3
};

}  // namespace

// The crop rectangle lives in the pipeline; exposed for this check.
void ffvideo_cropRect(int w, int h, int outW, int outH, int *x, int *y, int *cw, int *ch);

TEST(VideoInput, CropKeepsTheAskedShapeAboutTheCentre) {
  for (const CropCase &c : kCrops) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " + std::to_string(c.outW) + "x" +
                 std::to_string(c.outH));
    int x, y, cw, ch;
    ffvideo_cropRect(c.w, c.h, c.outW, c.outH, &x, &y, &cw, &ch);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(cw, c.cw);
    EXPECT_EQ(ch, c.ch);
  }
}

TEST(VideoInput, LocationsPickTheirSource) {
  const char *rest = nullptr;
  // rest receives what follows the source's prefix: the options of the pattern, the path of a
  // file, or the whole text for a device node.
  EXPECT_EQ(MEDIA_videoSourceFor("testsrc", &rest), MEDIA_testVideoSource());
  EXPECT_STREQ(rest, "");
  EXPECT_EQ(MEDIA_videoSourceFor("testsrc:frames=3", &rest), MEDIA_testVideoSource());
  EXPECT_STREQ(rest, "frames=3");
  EXPECT_EQ(MEDIA_videoSourceFor("file:/tmp/a.mp4", &rest), MEDIA_fileVideoSource());
  EXPECT_STREQ(rest, "/tmp/a.mp4");
  EXPECT_EQ(MEDIA_videoSourceFor("/dev/video3", &rest), MEDIA_v4l2VideoSource());
  EXPECT_STREQ(rest, "/dev/video3");
  EXPECT_EQ(MEDIA_videoSourceFor("", &rest), nullptr);
  // The pattern's name must end there or be followed by a colon; other text falls through to the
  // device source.
  EXPECT_EQ(MEDIA_videoSourceFor("testsrcx", &rest), MEDIA_v4l2VideoSource());  // not the pattern
}

TEST(VideoInput, TestPatternMovesAndFillsTheWholeFrame) {
  const MEDIA_VideoSource *s = MEDIA_testVideoSource();
  // The size option sets what the source calls its native size; the last two arguments are the
  // size that read delivers.
  void *h = s->open("size=1280x720", 640, 480);
  ASSERT_NE(h, nullptr);
  int nw, nh;
  s->nativeSize(h, &nw, &nh);
  EXPECT_EQ(nw, 1280);
  EXPECT_EQ(nh, 720);
  Frame a(640, 480), b(640, 480);
  memset(a.pixels.data(), 0, a.pixels.size());
  ASSERT_EQ(s->read(h, &a.f), 1);
  // b is overwritten each time, so the comparison is between the first frame and the sixth.
  for (int i = 0; i < 5; i++) ASSERT_EQ(s->read(h, &b.f), 1);
  // Every pixel opaque, and the pattern changes between frames.
  size_t differing = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      ASSERT_EQ(a.at(x, y)[0], 255) << x << "," << y;
      differing += memcmp(a.at(x, y), b.at(x, y), 4) != 0;
    }
  EXPECT_GT(differing, 1000u);
  s->close(h);
}

// read answers 1 for a delivered frame and 0 once the source has ended, which is how a caller
// learns that a camera has gone.
TEST(VideoInput, PatternWithAFrameLimitEndsLikeAnUnpluggedDevice) {
  const MEDIA_VideoSource *s = MEDIA_testVideoSource();
  void *h = s->open("frames=3:rate=60", 160, 120);
  ASSERT_NE(h, nullptr);
  Frame f(160, 120);
  for (int i = 0; i < 3; i++) EXPECT_EQ(s->read(h, &f.f), 1) << i;
  EXPECT_EQ(s->read(h, &f.f), 0);
  s->close(h);
}

TEST(VideoInput, WrongFrameSizeIsRefused) {
  const MEDIA_VideoSource *s = MEDIA_testVideoSource();
  void *h = s->open("rate=60", 160, 120);
  ASSERT_NE(h, nullptr);
  // The handle was opened for 160x120, so a frame of any other size must be turned down rather
  // than partly filled.
  Frame f(320, 240);
  EXPECT_EQ(s->read(h, &f.f), 0);
  s->close(h);
}

TEST(VideoInput, InterruptEndsABlockedRead) {
  const MEDIA_VideoSource *s = MEDIA_testVideoSource();
  void *h = s->open("rate=1", 160, 120);  // one frame a second: reads block
  ASSERT_NE(h, nullptr);
  Frame f(160, 120);
  // result starts at -1, so the 0 expected below can only have come from read itself.
  std::atomic<int> reads{0}, result{-1};
  std::thread t([&] {
    int r;
    while ((r = s->read(h, &f.f)) == 1) reads++;
    result = r;
  });
  // Gives the thread time to take a frame that is ready at once and then block waiting for the
  // next.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  s->interrupt(h);
  // The handle may be closed only after the join, because the thread uses it until its last read
  // returns. An interrupt that failed to end the read would leave the test waiting here.
  t.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_LE(reads.load(), 2);
  s->close(h);
}

// The 320x180 film has 40 blue columns on each side of 240 red ones. A 4:3 crop keeps x 40 to 280,
// which is just the red; squeezing the whole picture into 160 columns would leave 20 blue ones at
// each edge, where columns 1 and 158 are checked. Needs the ffmpeg program to make the film.
TEST(VideoInput, MovieFileIsCroppedNotStretchedAndLoops) {
  daxtest::TempDir dir;
  std::string movie = dir.path() + "/bars.mp4";
  // A 16:9 picture: red 4:3 middle with blue bars at the sides, 4 frames at 20 fps.
  std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i color=c=red:s=240x180:r=20:d=0.2 "
                    "-vf pad=320:180:40:0:blue -pix_fmt yuv420p " + movie;
  ASSERT_EQ(daxtest::run(cmd), 0);
  const MEDIA_VideoSource *s = MEDIA_fileVideoSource();
  void *h = s->open(movie.c_str(), 160, 120);
  ASSERT_NE(h, nullptr);
  Frame f(160, 120);
  for (int i = 0; i < 10; i++) {  // more frames than the file holds: it starts again
    SCOPED_TRACE(i);
    ASSERT_EQ(s->read(h, &f.f), 1);
  }
  // The bars are cropped away: the left and right edges are red too.
  for (int x : {1, 80, 158}) {
    SCOPED_TRACE(x);
    const uint8_t *p = f.at(x, 60);
    // Red high and blue low, with room for the small colour shifts of video compression.
    EXPECT_GT(p[1], 200);
    EXPECT_LT(p[3], 60);
  }
  s->close(h);
}

// The sizes a camera lists, largest first: the test pattern offers three; a movie file and a
// node that is not there list none.
TEST(VideoInput, FrameSizesACameraLists) {
  int w[8] = {}, h[8] = {};
  ASSERT_EQ(MEDIA_videoFrameSizes("testsrc", w, h, 8), 3);
  EXPECT_EQ(std::vector<int>(w, w + 3), (std::vector<int>{1920, 1280, 640}));
  EXPECT_EQ(std::vector<int>(h, h + 3), (std::vector<int>{1080, 720, 480}));
  // The last argument is the room in the arrays: three sizes exist, but only the two largest are
  // written and counted.
  EXPECT_EQ(MEDIA_videoFrameSizes("testsrc:rate=5", w, h, 2), 2);
  EXPECT_EQ(w[0], 1920);
  EXPECT_EQ(MEDIA_videoFrameSizes("file:/nonexistent/movie.mp4", w, h, 8), 0);
  EXPECT_EQ(MEDIA_videoFrameSizes("/dev/nonexistent-video9", w, h, 8), 0);
  // Must list nothing even on a machine that has a /dev/video0: this spelling of the path is not
  // accepted.
  EXPECT_EQ(MEDIA_videoFrameSizes("/tmp/../dev/video0", w, h, 8), 0);
  EXPECT_EQ(MEDIA_videoFrameSizes("", w, h, 8), 0);
}

TEST(VideoInput, MissingMovieFileAndBadDeviceDoNotOpen) {
  EXPECT_EQ(MEDIA_fileVideoSource()->open("/nonexistent/movie.mp4", 640, 480), nullptr);
  EXPECT_EQ(MEDIA_v4l2VideoSource()->open("/nonexistent/video0", 640, 480), nullptr);
  EXPECT_EQ(MEDIA_v4l2VideoSource()->open("relative/video0", 640, 480), nullptr);
}

// The entries are ordinary files, so a name like video0 is not enough: the node itself has to
// answer as a capture device. The query also accepts a null name buffer of size 0.
TEST(VideoInput, DeviceListSkipsNodesThatAreNotCaptureDevices) {
  daxtest::TempDir dir;
  for (const char *n : {"video0", "video1", "videoX", "null"})
    ASSERT_TRUE(daxtest::writeFile(dir.path() + "/" + n, "x"));
  MEDIA_VideoDevice devices[4];
  EXPECT_EQ(MEDIA_listVideoDevices(dir.path().c_str(), devices, 4), 0);
  EXPECT_EQ(MEDIA_queryVideoDevice((dir.path() + "/video0").c_str(), nullptr, 0), 0);
}

TEST(VideoInput, EnvironmentChoosesTheDefaultCamera) {
  char location[256];
  setenv("DAX_CAMERA", "testsrc:rate=10", 1);
  MEDIA_defaultVideoLocation(location, sizeof location);
  EXPECT_STREQ(location, "testsrc:rate=10");
  // The environment belongs to the whole process, so the setting would otherwise reach later
  // tests.
  unsetenv("DAX_CAMERA");
}

namespace {
struct Change {
  std::string path;
  int added;
};
// user is the test's vector. The path is copied into a string, so the record does not depend on
// how long the caller's pointer lives.
void note_change(void *user, const char *path, int added) {
  ((std::vector<Change> *)user)->push_back({path, added});
}
// Watch reports arrive through GLib's default main context, which nobody else runs here. Each turn
// is non-blocking, so the five-second limit holds even if no event comes.
bool spin_until(const std::vector<Change> &changes, size_t count) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (changes.size() < count && std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return changes.size() >= count;
}
}  // namespace

TEST(VideoInput, WatchReportsVideoNodesComingAndGoing) {
  daxtest::TempDir dir;
  std::vector<Change> changes;
  void *watch = MEDIA_watchVideoDevices(dir.path().c_str(), note_change, &changes);
  ASSERT_NE(watch, nullptr);
  const std::string node = dir.path() + "/video5";
  // Written before the video node, so a wrong report of it would show up as the first change.
  ASSERT_TRUE(daxtest::writeFile(dir.path() + "/ttyS9", "x"));  // not a video node: ignored
  ASSERT_TRUE(daxtest::writeFile(node, "x"));
  ASSERT_TRUE(spin_until(changes, 1));
  EXPECT_EQ(changes[0].path, node);
  EXPECT_EQ(changes[0].added, 1);
  ASSERT_EQ(unlink(node.c_str()), 0);
  ASSERT_TRUE(spin_until(changes, 2));
  EXPECT_EQ(changes[1].path, node);
  EXPECT_EQ(changes[1].added, 0);
  EXPECT_EQ(changes.size(), 2u);
  // The watch holds a pointer to changes, so it has to end before that vector goes out of scope.
  MEDIA_unwatchVideoDevices(watch);
}

// Playback: the visual context decodes a sample only when the playhead moves onto another,
// and the movie's clock is the audio device's count of frames, so sound and picture agree.
#include "media_fixtures.h"
#include "media/audio_device.h"
#include "support/fake_audio_device.h"
#include "media/capture_ring.h"
#include "media/player.h"
#include "media/writer.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace mediatest;

namespace {

const Rgb kColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};

// Frames of 100, 200, 300 and 400 ms, each a solid colour.
TAVMovie *fourFrameMovie() {
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 64, 48);
  const MEDIA_SampleDescription desc = jpegDescription(64, 48);
  int32_t t = 0;
  for (int i = 0; i < 4; ++i) {
    std::vector<uint8_t> j = solidJpeg(64, 48, kColours[i]);
    int32_t m = TAVMovieTrack_addSample(v, j.data(), j.size(), &desc, 1000);
    TAVMovieTrack_insertMediaSpan(v, t, m, (i + 1) * 100);
    t += (i + 1) * 100;
  }
  return movie;
}

struct Counter {
  int calls = 0;
  uint8_t r = 0, g = 0, b = 0;
};
void countFrame(void *user, const uint8_t *argb, int32_t w, int32_t h, int32_t stride) {
  Counter *c = (Counter *)user;
  c->calls++;
  const uint8_t *p = argb + (size_t)(h / 2) * stride + (size_t)(w / 2) * 4;
  c->r = p[1];
  c->g = p[2];
  c->b = p[3];
}

TEST(VisualContext, DecodesOnlyWhenTheSampleChanges) {
  TAVMovie *movie = fourFrameMovie();
  TAVVisualContext *vc = TAVVisualContext_create();
  Counter count;
  TAVVisualContext_setFrameCallback(vc, countFrame, &count);
  TAVMovie_setVisualContext(movie, vc);
  struct Step {
    int32_t t;
    int sample;
    int calls; // decodes so far
  } steps[] = {{0, 0, 1},   {50, 0, 1},  {99, 0, 1},  {100, 1, 2},  {250, 1, 2},
               {600, 3, 3}, {999, 3, 3}, {1000, 3, 3}, {300, 2, 4}, {0, 0, 5}};
  for (const Step &s : steps) {
    SCOPED_TRACE("t = " + std::to_string(s.t));
    TAVMovie_setTime(movie, s.t);
    TAVMovie_task(movie);
    EXPECT_EQ(TAVVisualContext_sampleIndex(vc), s.sample);
    EXPECT_EQ(count.calls, s.calls);
    int32_t w = 0, h = 0, stride = 0;
    const uint8_t *px = TAVVisualContext_copyImage(vc, &w, &h, &stride);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_GE(stride, 64 * 4);
    const uint8_t *mid = px + (size_t)24 * stride + 32 * 4;
    const Rgb want = kColours[s.sample];
    EXPECT_EQ(mid[0], 255);
    EXPECT_NEAR(mid[1], want.r, 3);
    EXPECT_NEAR(mid[2], want.g, 3);
    EXPECT_NEAR(mid[3], want.b, 3);
    EXPECT_EQ(TAVVisualContext_isNewImageAvailable(vc), 0); // taken just now
  }
  TAVMovie_destroy(movie); // detaches the context
  EXPECT_EQ(TAVVisualContext_task(vc), 0);
  TAVVisualContext_destroy(vc);
}

TEST(VisualContext, EmptyTimeAndDamagedSamplesGiveNoImage) {
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 64, 48);
  const MEDIA_SampleDescription desc = jpegDescription(64, 48);
  std::vector<uint8_t> good = solidJpeg(64, 48, {10, 20, 30});
  std::vector<uint8_t> bad(good.begin(), good.begin() + 20); // header fragment only
  TAVMovieTrack_insertMediaSpan(v, 0, TAVMovieTrack_addSample(v, good.data(), good.size(), &desc, 100), 100);
  TAVMovieTrack_insertEmptyTime(v, 100, 100);
  TAVMovieTrack_insertMediaSpan(v, 200, TAVMovieTrack_addSample(v, bad.data(), bad.size(), &desc, 100), 100);
  TAVVisualContext *vc = TAVVisualContext_create();
  TAVMovie_setVisualContext(movie, vc);
  TAVMovie_setTime(movie, 0);
  EXPECT_EQ(TAVVisualContext_isNewImageAvailable(vc), 1);
  EXPECT_NE(TAVVisualContext_copyImage(vc, nullptr, nullptr, nullptr), nullptr);
  TAVMovie_setTime(movie, 150);
  EXPECT_EQ(TAVVisualContext_isNewImageAvailable(vc), 1);
  EXPECT_EQ(TAVVisualContext_copyImage(vc, nullptr, nullptr, nullptr), nullptr);
  TAVMovie_setTime(movie, 250);
  EXPECT_EQ(TAVVisualContext_task(vc), 1);
  EXPECT_EQ(TAVVisualContext_copyImage(vc, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(TAVVisualContext_task(vc), 0); // a damaged sample is not decoded again and again
  TAVVisualContext_destroy(vc);
  TAVMovie_destroy(movie);
}

TEST(VisualContext, OtherSizesAreScaledToTheTrack) {
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 64, 48);
  struct Pic {
    int w, h;
    Rgb c;
  } pics[] = {{200, 150, {200, 40, 40}}, {32, 32, {40, 200, 40}}, {4000, 3000, {40, 40, 200}}};
  int32_t t = 0;
  for (const Pic &p : pics) {
    std::vector<uint8_t> j = solidJpeg(p.w, p.h, p.c);
    const MEDIA_SampleDescription desc = jpegDescription(p.w, p.h);
    TAVMovieTrack_insertMediaSpan(v, t, TAVMovieTrack_addSample(v, j.data(), j.size(), &desc, 100), 100);
    t += 100;
  }
  TAVVisualContext *vc = TAVVisualContext_create();
  TAVMovie_setVisualContext(movie, vc);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TAVMovie_setTime(movie, i * 100 + 50);
    ASSERT_EQ(TAVVisualContext_isNewImageAvailable(vc), 1);
    int32_t w, h, stride;
    const uint8_t *px = TAVVisualContext_copyImage(vc, &w, &h, &stride);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    for (int y : {0, 24, 47})
      for (int x : {0, 32, 63}) {
        const uint8_t *p = px + (size_t)y * stride + (size_t)x * 4;
        EXPECT_NEAR(p[1], pics[i].c.r, 4);
        EXPECT_NEAR(p[2], pics[i].c.g, 4);
        EXPECT_NEAR(p[3], pics[i].c.b, 4);
      }
  }
  TAVVisualContext_destroy(vc);
  TAVMovie_destroy(movie);
}

// A maximum smaller than the track picks the decoder's smallest fast reduction that still
// covers it; no maximum, or one the track fits in, keeps the track's size. A change of
// maximum decodes the shown sample again.
TEST(VisualContext, AMaximumSizeReducesTheDecodedPicture) {
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 1920, 1080);
  const Rgb colour = {40, 200, 90};
  std::vector<uint8_t> j = solidJpeg(1920, 1080, colour);
  const MEDIA_SampleDescription desc = jpegDescription(1920, 1080);
  TAVMovieTrack_insertMediaSpan(v, 0, TAVMovieTrack_addSample(v, j.data(), j.size(), &desc, 100), 100);
  TAVVisualContext *vc = TAVVisualContext_create();
  TAVMovie_setVisualContext(movie, vc);
  struct Case {
    int32_t maxW, maxH, w, h;
  } cases[] = {
      {0, 0, 1920, 1080},     // no limit
      {384, 288, 480, 270},   // 1/4: 240 x 135 would not cover 384 x 216
      {240, 200, 240, 135},   // 1/8 covers 240 x 135
      {1024, 768, 1920, 1080}, // 1/2 is 960 wide: the full picture is the smallest cover
      {960, 540, 960, 540},
      {4000, 3000, 1920, 1080}, // the track fits: never enlarged
      {-1, 5, 1920, 1080},    // not a size: no limit
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.maxW << "x" << c.maxH);
    TAVVisualContext_setMaxSize(vc, c.maxW, c.maxH);
    TAVMovie_setTime(movie, 50);
    TAVVisualContext_isNewImageAvailable(vc);
    int32_t w = 0, h = 0, stride = 0;
    const uint8_t *px = TAVVisualContext_copyImage(vc, &w, &h, &stride);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(stride, w * 4);
    const uint8_t *p = px + (size_t)(h - 1) * stride + (size_t)(w - 1) * 4;
    EXPECT_NEAR(p[1], colour.r, 4);
    EXPECT_NEAR(p[2], colour.g, 4);
    EXPECT_NEAR(p[3], colour.b, 4);
  }
  // Same maximum again: nothing to decode. A new one: the same sample decoded anew.
  TAVVisualContext_setMaxSize(vc, 300, 200);
  EXPECT_EQ(TAVVisualContext_task(vc), 1);
  TAVVisualContext_setMaxSize(vc, 300, 200);
  EXPECT_EQ(TAVVisualContext_task(vc), 0);
  TAVVisualContext_setMaxSize(vc, 0, 0);
  EXPECT_EQ(TAVVisualContext_task(vc), 1);
  EXPECT_EQ(TAVVisualContext_sampleIndex(vc), 0);
  TAVVisualContext_destroy(vc);
  TAVMovie_destroy(movie);
}

// A picture of another size than the track is brought to the track's shape within the
// maximum.
TEST(VisualContext, AMaximumKeepsTheTrackShapeForOtherPictureSizes) {
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 1920, 1080);
  const Rgb colour = {200, 40, 40};
  std::vector<uint8_t> j = solidJpeg(1280, 1024, colour);
  const MEDIA_SampleDescription desc = jpegDescription(1280, 1024);
  TAVMovieTrack_insertMediaSpan(v, 0, TAVMovieTrack_addSample(v, j.data(), j.size(), &desc, 100), 100);
  TAVVisualContext *vc = TAVVisualContext_create();
  TAVMovie_setVisualContext(movie, vc);
  TAVVisualContext_setMaxSize(vc, 384, 288);
  TAVMovie_setTime(movie, 50);
  int32_t w = 0, h = 0, stride = 0;
  ASSERT_EQ(TAVVisualContext_isNewImageAvailable(vc), 1);
  const uint8_t *px = TAVVisualContext_copyImage(vc, &w, &h, &stride);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 384);
  EXPECT_EQ(h, 216);
  EXPECT_NEAR(px[(size_t)(h / 2) * stride + (size_t)(w / 2) * 4 + 1], colour.r, 4);
  TAVVisualContext_destroy(vc);
  TAVMovie_destroy(movie);
}

using FakeDevice = daxtest::FakeAudioDevice;

// While playing, the next picture is decoded ahead of its time; what is shown must still be
// each sample in turn, once, and a sample rewritten after its early decode shows as it is now.
TEST(VisualContext, PlayingShowsEachPictureOnceAndRewrittenOnesFresh) {
  daxtest::TempDir dir;
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 64, 48);
  const MEDIA_SampleDescription desc = jpegDescription(64, 48);
  for (int i = 0; i < 4; ++i) {
    std::vector<uint8_t> j = solidJpeg(64, 48, kColours[i]);
    const std::string path = dir.file("F" + std::to_string(i) + ".jpg");
    ASSERT_TRUE(daxtest::writeFile(path, std::string(j.begin(), j.end())));
    TAVMovieTrack_insertMediaSpan(v, i * 100, TAVMovieTrack_addFileSample(v, path.c_str(), &desc, 100), 100);
  }
  FakeDevice dev;
  TAVMovie_setAudioDevice(movie, &dev.table);
  TAVVisualContext *vc = TAVVisualContext_create();
  Counter counter;
  TAVVisualContext_setFrameCallback(vc, countFrame, &counter);
  TAVMovie_setVisualContext(movie, vc);
  TAVMovie_setTime(movie, 0);
  TAVMovie_start(movie);
  const Rgb rewritten = {200, 120, 255};
  std::vector<int> shown;
  for (int step = 0; step < 80 && TAVMovie_isPlaying(movie); ++step) {
    const int32_t t = TAVMovie_time(movie);
    if (t == 300) {
      // Sample 3, due now, was decoded ahead; its file changes just before it is shown.
      std::vector<uint8_t> j = solidJpeg(64, 48, rewritten);
      ASSERT_TRUE(daxtest::writeFile(dir.file("F3.jpg"), std::string(j.begin(), j.end())));
      TAVMovieTrack_sampleChanged(v, 3);
    }
    TAVMovie_task(movie);
    if (TAVVisualContext_isNewImageAvailable(vc)) {
      int32_t w = 0, h = 0, stride = 0;
      const uint8_t *px = TAVVisualContext_copyImage(vc, &w, &h, &stride);
      ASSERT_NE(px, nullptr);
      const int index = TAVVisualContext_sampleIndex(vc);
      SCOPED_TRACE("t = " + std::to_string(t) + ", sample " + std::to_string(index));
      EXPECT_EQ(index, TAVMovie_time(movie) / 100);
      const Rgb want = index == 3 ? rewritten : kColours[index];
      const uint8_t *p = px + (size_t)(h / 2) * stride + (size_t)(w / 2) * 4;
      EXPECT_NEAR(p[1], want.r, 6);
      EXPECT_NEAR(p[2], want.g, 6);
      EXPECT_NEAR(p[3], want.b, 6);
      shown.push_back(index);
    }
    dev.pump(240); // 5 ms
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(counter.calls, 4);
  TAVVisualContext_destroy(vc);
  TAVMovie_destroy(movie);
}

// Playback tests below give the context's worker thread time to decode the pictures due
// next before the clock moves on, so that what they check goes through those pictures.
void letTheWorkerRun(int ms = 40) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

Rgb frameColour(int i) { return {(uint8_t)(20 + i * 28), (uint8_t)(230 - i * 25), (uint8_t)((i * 97) % 256)}; }

void expectPicture(TAVVisualContext *vc, int sample, Rgb want, int32_t wantW = 64, int32_t wantH = 48) {
  TAVVisualContext_isNewImageAvailable(vc);
  int32_t w = 0, h = 0, stride = 0;
  const uint8_t *px = TAVVisualContext_copyImage(vc, &w, &h, &stride);
  EXPECT_EQ(TAVVisualContext_sampleIndex(vc), sample);
  if (sample < 0) {
    EXPECT_EQ(px, nullptr);
    return;
  }
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, wantW);
  EXPECT_EQ(h, wantH);
  const uint8_t *p = px + (size_t)(h / 2) * stride + (size_t)(w / 2) * 4;
  EXPECT_NEAR(p[1], want.r, 6);
  EXPECT_NEAR(p[2], want.g, 6);
  EXPECT_NEAR(p[3], want.b, 6);
}

// Jumps while playing, onto pictures already decoded ahead (the second one due), behind
// them, far away, into empty time and onto a sample the edit list shows twice: each time
// the picture is the sample now under the playhead.
TEST(VisualContext, JumpsWhilePlayingShowTheSampleUnderThePlayhead) {
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 64, 48);
  const MEDIA_SampleDescription desc = jpegDescription(64, 48);
  for (int i = 0; i < 8; ++i) {
    std::vector<uint8_t> j = solidJpeg(64, 48, frameColour(i));
    TAVMovieTrack_insertMediaSpan(v, i * 100, TAVMovieTrack_addSample(v, j.data(), j.size(), &desc, 100), 100);
  }
  TAVMovieTrack_insertEmptyTime(v, 800, 100);
  TAVMovieTrack_insertMediaSpan(v, 900, 200, 100); // sample 2 again
  FakeDevice dev;
  TAVMovie_setAudioDevice(movie, &dev.table);
  TAVVisualContext *vc = TAVVisualContext_create();
  TAVMovie_setVisualContext(movie, vc);
  TAVMovie_setTime(movie, 0);
  TAVMovie_start(movie);
  TAVMovie_task(movie);
  expectPicture(vc, 0, frameColour(0));
  struct Step {
    int32_t jumpTo; // -1: let the clock run instead
    int32_t runMs;
    int32_t time;   // movie time afterwards
    int sample;
  } steps[] = {
      {250, 0, 250, 2}, // the later of the two decoded ahead
      {-1, 50, 300, 3}, {200, 0, 200, 2}, {750, 0, 750, 7}, {-1, 60, 810, -1},
      {-1, 100, 910, 2}, {100, 0, 100, 1}, {-1, 100, 200, 2},
  };
  for (const Step &st : steps) {
    SCOPED_TRACE(testing::Message() << "jump " << st.jumpTo << ", run " << st.runMs);
    letTheWorkerRun();
    if (st.jumpTo >= 0) TAVMovie_setTime(movie, st.jumpTo);
    if (st.runMs > 0) dev.pump(st.runMs * 48);
    TAVMovie_task(movie);
    ASSERT_EQ(TAVMovie_time(movie), st.time);
    ASSERT_TRUE(TAVMovie_isPlaying(movie));
    expectPicture(vc, st.sample, st.sample >= 0 ? frameColour(st.sample) : Rgb{0, 0, 0});
  }
  TAVVisualContext_destroy(vc);
  TAVMovie_destroy(movie);
}

// While playing, the pictures due next are decoded ahead; a file said to have changed, an
// edit of the track and a new size bound each make the early decode worthless, and the
// picture shown is what the sample, the edit list and the bound say now.
TEST(VisualContext, ChangesWhilePlayingAreNeverShownStale) {
  daxtest::TempDir dir;
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 64, 48);
  const MEDIA_SampleDescription desc = jpegDescription(64, 48);
  auto write = [&](int i, Rgb c) {
    std::vector<uint8_t> j = solidJpeg(64, 48, c);
    return daxtest::writeFile(dir.file("F" + std::to_string(i) + ".jpg"), std::string(j.begin(), j.end()));
  };
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(write(i, frameColour(i)));
    const std::string path = dir.file("F" + std::to_string(i) + ".jpg");
    TAVMovieTrack_insertMediaSpan(v, i * 100, TAVMovieTrack_addFileSample(v, path.c_str(), &desc, 100), 100);
  }
  FakeDevice dev;
  TAVMovie_setAudioDevice(movie, &dev.table);
  TAVVisualContext *vc = TAVVisualContext_create();
  TAVMovie_setVisualContext(movie, vc);
  TAVMovie_setTime(movie, 0);
  TAVMovie_start(movie);
  TAVMovie_task(movie);
  expectPicture(vc, 0, frameColour(0));
  auto nextFrame = [&] {
    dev.pump(100 * 48);
    TAVMovie_task(movie);
  };

  // Sample 1, decoded ahead, is rewritten before it is due.
  letTheWorkerRun();
  const Rgb rewritten = {250, 250, 10};
  ASSERT_TRUE(write(1, rewritten));
  TAVMovieTrack_sampleChanged(v, 1);
  nextFrame();
  expectPicture(vc, 1, rewritten);

  // Sample 2, decoded ahead, is cut out: sample 3 moves up to its place.
  letTheWorkerRun();
  TAVMovieTrack_deleteSegment(v, 200, 100);
  nextFrame();
  expectPicture(vc, 3, frameColour(3));

  // Sample 4 was decoded ahead while its file was there: showing it needs no file, which
  // tells that the pictures above went through the early decode too.
  letTheWorkerRun(200);
  ASSERT_EQ(unlink(dir.file("F4.jpg").c_str()), 0);
  nextFrame();
  expectPicture(vc, 4, frameColour(4));

  // Sample 5, decoded ahead at the full size, is due after the viewer shrank.
  letTheWorkerRun();
  TAVVisualContext_setMaxSize(vc, 32, 24);
  nextFrame();
  expectPicture(vc, 5, frameColour(5), 32, 24);

  // A frame moved while playing: sample 0 put back in front of sample 6.
  letTheWorkerRun();
  TAVMovieTrack_insertMediaSpan(v, 500, 0, 100);
  nextFrame();
  expectPicture(vc, 0, frameColour(0), 32, 24);
  TAVVisualContext_destroy(vc);
  TAVMovie_destroy(movie);
}

// Ending things while the worker is decoding a big picture: the context, the movie, or the
// video track goes at once or a little later, many times over. None may crash or hang, and
// what stays behind still answers.
TEST(VisualContext, EndingWhileAPictureIsDecodedAheadIsClean) {
  const int W = 1600, H = 1200;
  std::vector<std::vector<uint8_t>> jpegs;
  for (int i = 0; i < 3; ++i) jpegs.push_back(solidJpeg(W, H, frameColour(i)));
  const MEDIA_SampleDescription desc = jpegDescription(W, H);
  enum End { kContext, kMovie, kTrack };
  for (int round = 0; round < 24; ++round) {
    const End end = (End)(round % 3);
    SCOPED_TRACE(testing::Message() << "round " << round << ", end " << end);
    TAVMovie *movie = TAVMovie_create();
    TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, W, H);
    for (int i = 0; i < 3; ++i)
      TAVMovieTrack_insertMediaSpan(v, i * 100, TAVMovieTrack_addSample(v, jpegs[i].data(), jpegs[i].size(), &desc, 100), 100);
    FakeDevice dev;
    TAVMovie_setAudioDevice(movie, &dev.table);
    TAVVisualContext *vc = TAVVisualContext_create();
    TAVMovie_setVisualContext(movie, vc);
    TAVMovie_setTime(movie, 0);
    TAVMovie_start(movie);
    TAVMovie_task(movie); // shows sample 0 and sets the worker on samples 1 and 2
    ASSERT_EQ(TAVVisualContext_sampleIndex(vc), 0);
    std::this_thread::sleep_for(std::chrono::microseconds((round / 3) % 4 * 1500));
    switch (end) {
    case kContext:
      TAVVisualContext_destroy(vc);
      TAVMovie_task(movie);
      EXPECT_EQ(TAVMovie_isPlaying(movie), 1);
      TAVMovie_destroy(movie);
      break;
    case kMovie:
      TAVMovie_destroy(movie);
      EXPECT_EQ(TAVVisualContext_task(vc), 0);
      EXPECT_EQ(TAVVisualContext_sampleIndex(vc), -1);
      TAVVisualContext_destroy(vc);
      break;
    case kTrack:
      TAVMovie_disposeTrack(movie, v);
      dev.pump(100 * 48);
      EXPECT_EQ(TAVVisualContext_task(vc), 1); // the picture went with its track
      EXPECT_EQ(TAVVisualContext_copyImage(vc, nullptr, nullptr, nullptr), nullptr);
      TAVVisualContext_destroy(vc);
      TAVMovie_destroy(movie);
      break;
    }
  }
}

TEST(Player, ClockAndSoundComeFromTheSameFrames) {
  daxtest::TempDir dir;
  ASSERT_TRUE(tone(dir.file("a.wav"), 1000, 1.0));
  TAVMovie *movie = fourFrameMovie();
  TAVMovieTrack *s = TAVMovie_newSoundTrack(movie, dir.file("a.wav").c_str(), 256);
  ASSERT_NE(s, nullptr);
  TAVMovieTrack_deleteSegment(s, 500, 500);
  TAVMovieTrack_insertEmptyTime(s, 0, 300); // sound over [300, 800)
  FakeDevice dev;
  TAVMovie_setAudioDevice(movie, &dev.table);
  TAVVisualContext *vc = TAVVisualContext_create();
  TAVMovie_setVisualContext(movie, vc);
  TAVMovie_setTime(movie, 0);
  TAVMovie_start(movie);
  ASSERT_EQ(TAVMovie_isPlaying(movie), 1);
  const int period = 480; // 10 ms
  for (int step = 0; step < 100; ++step) {
    const int32_t t = TAVMovie_time(movie);
    EXPECT_EQ(t, step * 10);
    std::vector<float> heard = dev.pump(period);
    const double level = rms(heard.data(), heard.size());
    SCOPED_TRACE("t = " + std::to_string(t));
    if (t >= 300 && t < 800)
      EXPECT_GT(level, 0.05);
    else
      EXPECT_LT(level, 1e-6);
    TAVMovie_task(movie);
    const int32_t now = TAVMovie_time(movie);
    const int want = now < 100 ? 0 : now < 300 ? 1 : now < 600 ? 2 : 3;
    EXPECT_EQ(TAVVisualContext_sampleIndex(vc), want);
  }
  // 1000 ms is the end: the movie stops itself there.
  EXPECT_EQ(TAVMovie_isDone(movie), 1);
  EXPECT_EQ(TAVMovie_isPlaying(movie), 0);
  EXPECT_EQ(TAVMovie_time(movie), 1000);
  EXPECT_EQ(dev.fn, nullptr);
  // Seeking while playing restarts sound and clock together.
  TAVMovie_setTime(movie, 200);
  TAVMovie_start(movie);
  dev.pump(period);
  TAVMovie_setTime(movie, 700);
  EXPECT_EQ(TAVMovie_time(movie), 700);
  std::vector<float> heard = dev.pump(period);
  EXPECT_GT(rms(heard.data(), heard.size()), 0.05);
  EXPECT_EQ(TAVMovie_time(movie), 710);
  TAVMovie_stop(movie);
  EXPECT_EQ(TAVMovie_time(movie), 710);
  dev.pump(period);
  EXPECT_EQ(TAVMovie_time(movie), 710);
  TAVVisualContext_destroy(vc);
  TAVMovie_destroy(movie);
}

// A minute of playback with a device whose periods vary: every period's sound comes from
// the movie time the clock showed when it began, so the two can never drift apart.
TEST(Player, StaysInStepOverAMinute) {
  daxtest::TempDir dir;
  ASSERT_TRUE(tone(dir.file("beep.wav"), 1000, 0.2));
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 16, 16);
  const MEDIA_SampleDescription desc = jpegDescription(16, 16);
  std::vector<uint8_t> j = solidJpeg(16, 16, {1, 2, 3});
  const int32_t m = TAVMovieTrack_addSample(v, j.data(), j.size(), &desc, 1000);
  for (int i = 0; i < 120; ++i) TAVMovieTrack_insertMediaSpan(v, i * 500, m, 500);
  // A beep at the start of every tenth second.
  std::vector<int32_t> beeps;
  for (int32_t at = 0; at < 60000; at += 10000) {
    TAVMovieTrack *s = TAVMovie_newSoundTrack(movie, dir.file("beep.wav").c_str(), 256);
    ASSERT_NE(s, nullptr);
    if (at > 0) TAVMovieTrack_insertEmptyTime(s, 0, at);
    beeps.push_back(at);
  }
  ASSERT_EQ(TAVMovie_duration(movie), 60000);
  FakeDevice dev;
  TAVMovie_setAudioDevice(movie, &dev.table);
  TAVMovie_start(movie);
  const int periods[] = {480, 441, 512, 1024, 256};
  std::vector<float> heard;                          // everything the device played
  std::vector<std::pair<int64_t, int32_t>> clock;    // (device frame, movie time) per period
  int k = 0;
  while (TAVMovie_isPlaying(movie)) {
    const int n = periods[k++ % 5];
    clock.push_back({(int64_t)heard.size(), TAVMovie_time(movie)});
    std::vector<float> part = dev.pump(n);
    heard.insert(heard.end(), part.begin(), part.end());
    TAVMovie_task(movie);
    ASSERT_LT(k, 20000);
  }
  // For each beep: the first frame heard after a silence, and what the clock said then.
  int found = 0, worst = 0;
  size_t c = 0;
  for (size_t f = 1; f < heard.size(); ++f) {
    if (std::fabs(heard[f]) < 1e-4f || std::fabs(heard[f - 1]) > 1e-9f) continue;
    if (f > 48 * 5 && rms(&heard[f - 48 * 5], 48 * 5) > 1e-6) continue; // inside a beep
    while (c + 1 < clock.size() && clock[c + 1].first <= (int64_t)f) ++c;
    const double at = clock[c].second + (double)((int64_t)f - clock[c].first) * 1000 / MEDIA_MIX_RATE;
    double nearest = 1e9;
    for (int32_t b : beeps) nearest = std::min(nearest, std::fabs(at - b));
    worst = std::max(worst, (int)std::ceil(nearest));
    ++found;
  }
  EXPECT_EQ(found, (int)beeps.size());
  EXPECT_EQ(TAVMovie_time(movie), 60000);
  EXPECT_LE(worst, 1); // ms, over the whole minute
  TAVMovie_destroy(movie);
}

// On SDL's dummy driver the clock advances by itself and playback ends at the movie's end.
// (How closely it follows the wall clock is measured in bench/media, not asserted here.)
TEST(Player, PlaysToTheEndOnTheDummyDriver) {
  MEDIA_AudioDevice *dev = MEDIA_sdlAudioDevice();
  ASSERT_EQ(dev->openOutput(dev->impl), 1);
  EXPECT_STREQ(dev->driverName(dev->impl), "dummy");
  TAVMovie *movie = fourFrameMovie();
  TAVMovie_setAudioDevice(movie, dev);
  TAVMovie_setTime(movie, 600);
  TAVMovie_start(movie);
  const auto t0 = std::chrono::steady_clock::now();
  int32_t last = TAVMovie_time(movie);
  EXPECT_GE(last, 600);
  while (TAVMovie_isPlaying(movie)) {
    TAVMovie_task(movie);
    const int32_t t = TAVMovie_time(movie);
    EXPECT_GE(t, last); // never runs backwards
    last = t;
    ASSERT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20))
        << "the clock does not reach the end";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(TAVMovie_time(movie), 1000);
  EXPECT_EQ(TAVMovie_isDone(movie), 1);
  TAVMovie_destroy(movie);
}

// Runs only inside the child started below, where SDL has not been touched yet.
TEST(AudioDeviceChild, OpensWhateverTheDriver) {
  const char *driver = getenv("DAX_AUDIO_CHILD_DRIVER");
  if (!driver) GTEST_SKIP() << "run as a child of AudioDevice.FallsBackToTheDummyDriver";
  if (*driver)
    setenv("SDL_AUDIODRIVER", driver, 1);
  else
    unsetenv("SDL_AUDIODRIVER");
  MEDIA_AudioDevice *dev = MEDIA_sdlAudioDevice();
  ASSERT_EQ(dev->openOutput(dev->impl), 1);
  printf("driver=%s\n", dev->driverName(dev->impl));
  const int64_t f0 = dev->playedFrames(dev->impl);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_GT(dev->playedFrames(dev->impl), f0); // the clock runs
}

TEST(AudioDevice, FallsBackToTheDummyDriver) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  // A driver that cannot open here, and no driver at all (SDL's own choice).
  for (const char *driver : {"nosuchdriver", "alsa", ""}) {
    SCOPED_TRACE(driver);
    std::string out = capture(std::string("DAX_AUDIO_CHILD_DRIVER='") + driver + "' '" + self +
                              "' --gtest_filter=AudioDeviceChild.* 2>&1");
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_NE(out.find("driver="), std::string::npos) << out;
    // Machines with a sound card keep SDL's own choice; an unknown driver never opens.
    if (!strcmp(driver, "nosuchdriver")) {
      EXPECT_NE(out.find("driver=dummy"), std::string::npos) << out;
    }
  }
}

TEST(AudioDevice, StubTableIsSafeToCall) {
  MEDIA_AudioDevice empty = {};
  MEDIA_fillAudioDevice(&empty);
  EXPECT_EQ(empty.openOutput(nullptr), 1);
  EXPECT_GT(empty.addSource(nullptr, nullptr, nullptr), 0);
  empty.removeSource(nullptr, 1);
  EXPECT_GE(empty.playedFrames(nullptr), 0);
  EXPECT_EQ(empty.openCapture(nullptr), 0);
  EXPECT_EQ(empty.captureChannels(nullptr), 0);
  EXPECT_EQ(empty.captureRing(nullptr), nullptr);
  empty.closeCapture(nullptr);
  empty.closeOutput(nullptr);
}

// The capture ring hands every frame to each reader in order, and a reader left more than
// the ring's length behind is told how many of the oldest it lost.
TEST(CaptureRing, ReadersKeepTheirOwnPlaceAndCountWhatTheyLost) {
  MEDIA_CaptureRing ring;
  ring.reset(2, 48000);
  std::vector<float> block(2 * 1000);
  auto fill = [&](int64_t first) {
    for (int64_t f = 0; f < 1000; ++f) block[2 * f] = (float)(first + f), block[2 * f + 1] = -(float)(first + f);
  };
  int64_t a = ring.written(), b = ring.written();
  for (int64_t first = 0; first < 3000; first += 1000) fill(first), ring.write(block.data(), 1000);
  std::vector<float> out(2 * 5000);
  int64_t lost = 0;
  EXPECT_EQ(ring.read(&a, 2500, out.data(), &lost), 2500);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[2 * 2499], 2499.0f);
  EXPECT_EQ(out[2 * 2499 + 1], -2499.0f);
  EXPECT_EQ(ring.read(&a, 5000, out.data(), &lost), 500);
  EXPECT_EQ(out[0], 2500.0f);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(ring.read(&a, 5000, out.data(), &lost), 0);
  // b never read: lap it by 1000 frames more than the ring holds.
  for (int64_t first = 3000; first < MEDIA_CaptureRing::kFrames + 4000; first += 1000)
    fill(first), ring.write(block.data(), 1000);
  const int64_t total = ring.written();
  EXPECT_EQ(ring.read(&b, 10, out.data(), &lost), 10);
  EXPECT_EQ(lost, total - MEDIA_CaptureRing::kFrames);
  EXPECT_EQ(out[0], (float)(total - MEDIA_CaptureRing::kFrames));
  // A reset under a reader starts it again from the new input's beginning.
  ring.reset(1, 16000);
  EXPECT_EQ(ring.read(&b, 10, out.data(), &lost), 0);
  EXPECT_EQ(b, 0);
}

TEST(AudioDevice, CaptureFillsItsRingUntilClosed) {
  MEDIA_AudioDevice *dev = MEDIA_sdlAudioDevice();
  EXPECT_EQ(dev->captureRing(dev->impl), nullptr);
  ASSERT_EQ(dev->openCapture(dev->impl), 1);
  MEDIA_CaptureRing *ring = dev->captureRing(dev->impl);
  ASSERT_NE(ring, nullptr);
  const int rate = dev->captureRate(dev->impl), channels = dev->captureChannels(dev->impl);
  EXPECT_EQ(ring->rate(), rate);
  EXPECT_EQ(ring->channels(), channels);
  EXPECT_GE(channels, 1);
  int64_t cursor = ring->written();
  // The dummy input delivers silence at about real-time pace.
  for (int i = 0; i < 200 && ring->written() - cursor < rate / 5; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::vector<float> got((size_t)(rate / 5) * channels);
  int64_t lost = 0;
  EXPECT_EQ(ring->read(&cursor, rate / 5, got.data(), &lost), rate / 5);
  EXPECT_EQ(lost, 0);
  for (float v : got) ASSERT_EQ(v, 0.0f);
  dev->closeCapture(dev->impl);
  EXPECT_EQ(dev->captureRing(dev->impl), nullptr);
  EXPECT_EQ(dev->captureChannels(dev->impl), 0);
}

} // namespace

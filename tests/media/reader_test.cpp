// Readers: stills and movies give their samples with times and durations, sound files
// their PCM and duration; damaged files give what decodes and never bring the program down.
#include "media_fixtures.h"
#include "media/reader.h"

#include <fstream>

using namespace mediatest;

namespace {

// Each row must agree with itself: samples is seconds times the rate, and sampleDuration is 1000
// over the rate, in ms. At 25 frames a second, 2.0 s give 50 samples of 40 ms; at 1/2, 6.0 s give
// 3 samples of 2000 ms.
struct MovieCase {
  const char *name;
  const char *rate; // lavfi frame rate
  double seconds;
  int samples;
  int32_t sampleDuration;
};

// These rates have a frame length in whole milliseconds, so the test can ask for exact times. A
// rate such as 30 would give 33.3 ms and break the equality on i * sampleDuration.
const MovieCase kMovies[] = {
    {"25fps", "25", 2.0, 50, 40},
    {"5fps", "5", 2.0, 10, 200},
    {"two_second_frames", "1/2", 6.0, 3, 2000},
};

class MovieSamples : public ::testing::TestWithParam<MovieCase> {};

TEST_P(MovieSamples, TimesAndDurations) {
  const MovieCase &c = GetParam();
  daxtest::TempDir dir;
  const std::string path = dir.file("m.mov");
  char args[512];
  snprintf(args, sizeof args,
           "-f lavfi -i testsrc2=size=160x120:rate=%s:duration=%g -c:v mjpeg -q:v 3 '%s'", c.rate,
           c.seconds, path.c_str());
  ASSERT_TRUE(ffmpeg(args));
  MEDIA_MovieReader *r = MEDIA_openMovie(path.c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(MEDIA_movieHasVideo(r), 1);
  EXPECT_EQ(MEDIA_movieSoundTrackCount(r), 0);
  EXPECT_EQ(MEDIA_movieWidth(r), 160);
  EXPECT_EQ(MEDIA_movieHeight(r), 120);
  ASSERT_EQ(MEDIA_movieSampleCount(r), c.samples);
  EXPECT_EQ(MEDIA_movieDuration(r), (int32_t)(c.seconds * 1000));
  for (int i = 0; i < c.samples; ++i) {
    MEDIA_VideoSample s;
    ASSERT_EQ(MEDIA_movieSample(r, i, &s), 1);
    EXPECT_EQ(s.time, i * c.sampleDuration);
    EXPECT_EQ(s.duration, c.sampleDuration);
  }
  // The forward scan the importer does: next sample at or after a time.
  EXPECT_EQ(MEDIA_movieNextSample(r, 0), 0);
  // Time 1 is already past the start of sample 0, so the answer is sample 1, which starts at 40 ms
  // in the 25fps row.
  EXPECT_EQ(MEDIA_movieNextSample(r, 1), c.samples > 1 ? 1 : -1);
  // No sample starts at the movie's end: in the 25fps row the last one starts at 1960 and the
  // question is for 2000.
  EXPECT_EQ(MEDIA_movieNextSample(r, (int32_t)(c.seconds * 1000)), -1);
  // Pictures decode forward and backward.
  std::vector<uint8_t> px(80 * 60 * 4);
  // Going to the last picture and then back to 0 makes the reader return to data it has already
  // passed.
  for (int i : {0, c.samples - 1, 0}) {
    SCOPED_TRACE("picture " + std::to_string(i));
    // Cleared each time, so pixels left from the picture before cannot satisfy the checks below.
    std::fill(px.begin(), px.end(), 0);
    ASSERT_EQ(MEDIA_movieReadPicture(r, i, px.data(), 80, 60, 80 * 4), 1);
    EXPECT_EQ(px[0], 255); // opaque
    long sum = 0;
    // Starts at byte 1 and steps by 4 to leave out alpha, which is 255 even in a black picture and
    // would make the sum positive by itself.
    for (size_t k = 1; k < px.size(); k += 4) sum += px[k] + px[k + 1] + px[k + 2];
    EXPECT_GT(sum, 0);
  }
  MEDIA_closeMovie(r);
}

// gtest accepts only letters, digits and underscores in these names, so the row's name is used and
// not its rate, where "1/2" has a slash.
INSTANTIATE_TEST_SUITE_P(Readers, MovieSamples, ::testing::ValuesIn(kMovies),
                         [](const ::testing::TestParamInfo<MovieCase> &i) {
                           return std::string(i.param.name);
                         });

TEST(ReaderStill, OneSampleAsLongAsTheMovie) {
  daxtest::TempDir dir;
  for (const char *ext : {"jpg", "png"}) {
    SCOPED_TRACE(ext);
    // Names are file names, never protocols or numbered sequences.
    const std::string path = dir.file(std::string("still%d:x.") + ext);
    // The file: prefix stops ffmpeg from reading the text before the colon as a protocol, and
    // -update 1 stops it from expanding %d into a picture number.
    ASSERT_TRUE(ffmpeg("-f lavfi -i color=c=0x3366cc:size=96x64 -frames:v 1 -update 1 'file:" + path + "'"));
    MEDIA_MovieReader *r = MEDIA_openMovie(path.c_str());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(MEDIA_movieSampleCount(r), 1);
    MEDIA_VideoSample s;
    ASSERT_EQ(MEDIA_movieSample(r, 0, &s), 1);
    EXPECT_EQ(s.time, 0);
    EXPECT_GT(s.duration, 0);
    EXPECT_EQ(s.duration, MEDIA_movieDuration(r));
    std::vector<uint8_t> px(32 * 32 * 4);
    ASSERT_EQ(MEDIA_movieReadPicture(r, 0, px.data(), 32, 32, 32 * 4), 1);
    // The middle pixel, row 16 and column 16 of 32, with its bytes in the order alpha, red, green,
    // blue.
    const uint8_t *p = &px[(16 * 32 + 16) * 4];
    EXPECT_EQ(p[0], 255);
    EXPECT_NEAR(p[1], 0x33, 6);
    EXPECT_NEAR(p[2], 0x66, 6);
    EXPECT_NEAR(p[3], 0xcc, 6);
    MEDIA_closeMovie(r);
  }
}

TEST(ReaderMovie, SoundTracksAreCountedAndExtracted) {
  daxtest::TempDir dir;
  const std::string path = dir.file("av.mov");
  // The explicit maps are needed because ffmpeg by default keeps only one sound stream. Sound
  // track 0 is then 500 Hz for 1 s and track 1 is 900 Hz for 0.5 s.
  ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=64x48:rate=10:duration=1 -f lavfi -i "
                     "sine=frequency=500:duration=1 -f lavfi -i sine=frequency=900:duration=0.5 "
                     "-map 0 -map 1 -map 2 -c:v mjpeg -c:a aac '" + path + "'"));
  MEDIA_MovieReader *r = MEDIA_openMovie(path.c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(MEDIA_movieSoundTrackCount(r), 2);
  EXPECT_EQ(MEDIA_movieSampleCount(r), 10);
  ASSERT_EQ(MEDIA_movieExtractSound(r, 1, dir.file("Audio00000.mov").c_str()), 1);
  // Sound tracks count from 0 apart from the video, so with two of them index 2 is the first one
  // out of range.
  EXPECT_EQ(MEDIA_movieExtractSound(r, 2, dir.file("x.mov").c_str()), 0);
  MEDIA_closeMovie(r);
  // The extracted file is a sound-only movie holding the second track's tone.
  MEDIA_MovieReader *x = MEDIA_openMovie(dir.file("Audio00000.mov").c_str());
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(MEDIA_movieHasVideo(x), 0);
  EXPECT_EQ(MEDIA_movieSoundTrackCount(x), 1);
  MEDIA_closeMovie(x);
  MEDIA_Audio a;
  ASSERT_EQ(MEDIA_readAudio(dir.file("Audio00000.mov").c_str(), 0, 1, &a), 1);
  EXPECT_NEAR(a.durationMs, 500, 30);
  // The sound was read as one channel, so a sample index is also a frame index. A tenth of a
  // second in, the window is clear of the encoder's padding at the start and still ends well
  // before 500 ms.
  const size_t mid = (size_t)a.rate / 10;
  EXPECT_GT(toneLevel(a.samples + mid, 2048, a.rate, 900), 10 * toneLevel(a.samples + mid, 2048, a.rate, 500));
  MEDIA_freeAudio(&a);
}

TEST(ReaderAudio, DurationAndPcm) {
  daxtest::TempDir dir;
  struct Row {
    const char *name;
    int rate, channels;
    double seconds;
  } rows[] = {{"a.wav", 44100, 2, 1.5}, {"b.mp3", 22050, 1, 0.75}, {"c.m4a", 48000, 2, 2.0}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(tone(dir.file(row.name), 440, row.seconds, row.rate, row.channels));
    MEDIA_Audio a;
    // Zero for rate and channels keeps those of the file, as the next two checks show.
    ASSERT_EQ(MEDIA_readAudio(dir.file(row.name).c_str(), 0, 0, &a), 1);
    EXPECT_EQ(a.rate, row.rate);
    EXPECT_EQ(a.channels, row.channels);
    // Compressed formats add a few ms of padding; wav is exact.
    EXPECT_NEAR(a.durationMs, row.seconds * 1000, 60);
    EXPECT_NEAR(MEDIA_audioFileDuration(dir.file(row.name).c_str()), row.seconds * 1000, 60);
    MEDIA_freeAudio(&a);
    ASSERT_EQ(MEDIA_readAudio(dir.file(row.name).c_str(), 48000, 2, &a), 1);
    EXPECT_EQ(a.rate, 48000);
    EXPECT_EQ(a.channels, 2);
    // The same 60 ms of slack as above, in frames: 2880 at 48000. For b.mp3, 0.75 s should come to
    // about 36000 frames.
    EXPECT_NEAR((double)a.frames, row.seconds * 48000, 0.06 * 48000);
    MEDIA_freeAudio(&a);
  }
}

TEST(ReaderDamage, TruncatedAndGarbageFiles) {
  daxtest::TempDir dir;
  const std::string path = dir.file("m.avi");
  ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=10:duration=4 -f lavfi -i "
                     "sine=duration=4 -c:v mjpeg -c:a pcm_s16le '" + path + "'"));
  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(path, bytes));
  // Cut in the middle of the data: the first frames are still there.
  ASSERT_TRUE(daxtest::writeFile(dir.file("half.avi"), bytes.substr(0, bytes.size() / 2)));
  MEDIA_MovieReader *r = MEDIA_openMovie(dir.file("half.avi").c_str());
  ASSERT_NE(r, nullptr);
  const int n = MEDIA_movieSampleCount(r);
  // The whole file has 40 pictures, so half of it should give around 20; the bounds are wide
  // because the cut falls at a byte count, not at a picture.
  EXPECT_GT(n, 5);
  EXPECT_LT(n, 40);
  std::vector<uint8_t> px(64 * 48 * 4);
  int decoded = 0;
  for (int i = 0; i < n; ++i) decoded += MEDIA_movieReadPicture(r, i, px.data(), 64, 48, 64 * 4);
  // One failure is allowed, since the cut may go through the last picture.
  EXPECT_GE(decoded, n - 1);
  MEDIA_closeMovie(r);
  MEDIA_Audio a;
  EXPECT_EQ(MEDIA_readAudio(dir.file("half.avi").c_str(), 0, 0, &a), 1);
  EXPECT_GT(a.durationMs, 500);
  EXPECT_LT(a.durationMs, 4000);
  MEDIA_freeAudio(&a);

  // Random bytes, an empty file, a missing file, and a JPEG cut after its header.
  std::string noise(5000, '\0');
  // A fixed formula instead of a random source, so every run reads the same bytes.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = (char)((i * 2654435761u) >> 13);
  ASSERT_TRUE(daxtest::writeFile(dir.file("noise.mov"), noise));
  ASSERT_TRUE(daxtest::writeFile(dir.file("empty.wav"), ""));
  std::vector<uint8_t> j = solidJpeg(64, 48, {1, 2, 3});
  ASSERT_TRUE(daxtest::writeFile(dir.file("cut.jpg"), std::string(j.begin(), j.begin() + 200)));
  for (const char *name : {"noise.mov", "empty.wav", "missing.mov", "cut.jpg"}) {
    SCOPED_TRACE(name);
    MEDIA_MovieReader *g = MEDIA_openMovie(dir.file(name).c_str());
    // Opening may succeed or fail for these files. If it succeeds, every listed picture is tried
    // and the results are ignored: the point is only to get through without a crash.
    if (g) {
      for (int i = 0; i < MEDIA_movieSampleCount(g); ++i)
        MEDIA_movieReadPicture(g, i, px.data(), 64, 48, 64 * 4);
      MEDIA_closeMovie(g);
    }
    EXPECT_EQ(MEDIA_readAudio(dir.file(name).c_str(), 0, 0, &a), 0);
    // A failed read leaves no samples behind, so nothing has to be freed in this loop.
    EXPECT_EQ(a.samples, nullptr);
    EXPECT_EQ(MEDIA_audioFileDuration(dir.file(name).c_str()), -1);
  }
  EXPECT_EQ(MEDIA_openMovie(dir.file("missing.mov").c_str()), nullptr);
}

TEST(ReaderAudio, WaveformOfDecodedSound) {
  MEDIA_Audio a = {};
  float s[] = {0.0f, 0.0f, 1.0f, 1.0f, -1.0f, -1.0f, 0.5f, -0.5f};
  // The samples belong to this function's own array, so this MEDIA_Audio must not go to
  // MEDIA_freeAudio.
  a.samples = s;
  a.frames = 4;
  a.rate = 8000;
  a.channels = 2;
  int32_t n = 0;
  // Gives one byte for each frame, not for each sample: the 8 floats are 4 stereo frames and make
  // 4 bytes, with 128 as silence. The caller owns the result and releases it with free.
  uint8_t *w = MEDIA_waveform(&a, &n);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(w[0], 128);
  EXPECT_EQ(w[1], 255); // full scale clips to the top
  EXPECT_EQ(w[2], 0);
  EXPECT_EQ(w[3], 128); // opposite sides cancel
  free(w);
}

} // namespace

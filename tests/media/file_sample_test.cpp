// Video samples that stay in their files: read when decoded or exported, read again when the
// file is rewritten, and shown as no picture when the file has gone.
#include "media_fixtures.h"
#include "media/movie.h"
#include "media/player.h"
#include "media/writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

using namespace mediatest;

namespace {

bool writeBytes(const std::string &path, const std::vector<uint8_t> &b) {
  return daxtest::writeFile(path, std::string(b.begin(), b.end()));
}

// Replaces path the way the project rewrites its pictures: a new file renamed over the old.
bool replaceBytes(const std::string &path, const std::vector<uint8_t> &b) {
  const std::string tmp = path + ".new";
  return writeBytes(tmp, b) && rename(tmp.c_str(), path.c_str()) == 0;
}

std::vector<uint8_t> sampleBytes(TAVMovieTrack *v, int index) {
  size_t size = 0;
  const uint8_t *p = TAVMovieTrack_sampleData(v, index, &size, nullptr);
  return p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>();
}

// The centre pixel of what the visual context shows now, or false when it shows nothing.
bool shownColour(TAVVisualContext *vc, Rgb *c) {
  int32_t w = 0, h = 0, stride = 0;
  const uint8_t *px = TAVVisualContext_copyImage(vc, &w, &h, &stride);
  if (!px) return false;
  const uint8_t *mid = px + (size_t)(h / 2) * stride + (size_t)(w / 2) * 4;
  *c = {mid[1], mid[2], mid[3]};
  return true;
}

void expectNear(Rgb got, Rgb want, int tol) {
  EXPECT_NEAR(got.r, want.r, tol);
  EXPECT_NEAR(got.g, want.g, tol);
  EXPECT_NEAR(got.b, want.b, tol);
}

} // namespace

TEST(FileSamples, BytesComeFromTheFileWhenAsked) {
  daxtest::TempDir dir;
  const MEDIA_SampleDescription desc = jpegDescription(64, 48);
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 64, 48);
  const std::vector<uint8_t> red = solidJpeg(64, 48, {220, 30, 30});
  const std::vector<uint8_t> blue = solidJpeg(64, 48, {30, 30, 220});
  ASSERT_TRUE(writeBytes(dir.file("a.jpg"), red));
  const int32_t m0 = TAVMovieTrack_addFileSample(v, dir.file("a.jpg").c_str(), &desc, 100);
  const int32_t m1 = TAVMovieTrack_addSample(v, blue.data(), blue.size(), &desc, 100);
  EXPECT_EQ(m0, 0);
  EXPECT_EQ(m1, 100); // both forms share one media timeline
  ASSERT_EQ(TAVMovieTrack_sampleCount(v), 2);
  ASSERT_NE(TAVMovieTrack_samplePath(v, 0), nullptr);
  EXPECT_EQ(std::string(TAVMovieTrack_samplePath(v, 0)), dir.file("a.jpg"));
  EXPECT_EQ(TAVMovieTrack_samplePath(v, 1), nullptr);
  EXPECT_EQ(TAVMovieTrack_samplePath(v, 2), nullptr);
  EXPECT_EQ(sampleBytes(v, 0), red);
  EXPECT_EQ(sampleBytes(v, 1), blue);
  MEDIA_SampleDescription got = {};
  ASSERT_NE(TAVMovieTrack_sampleData(v, 0, nullptr, &got), nullptr);
  EXPECT_EQ(got.codec, MEDIA_CODEC_JPEG);
  EXPECT_EQ(got.width, 64);
  EXPECT_EQ(got.height, 48);

  // The file is the only copy: a new picture under the same name is what the track gives.
  ASSERT_TRUE(replaceBytes(dir.file("a.jpg"), blue));
  EXPECT_EQ(sampleBytes(v, 0), blue);
  TAVMovie_destroy(movie);
}

TEST(FileSamples, UnusableFilesAreRefusedWhenAdded) {
  daxtest::TempDir dir;
  const MEDIA_SampleDescription desc = jpegDescription(64, 48);
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 64, 48);
  TAVMovieTrack *s = nullptr;
  const std::string wav = dir.file("t.wav");
  if (tone(wav, 440, 0.2)) s = TAVMovie_newSoundTrack(movie, wav.c_str(), MEDIA_FULL_VOLUME);
  ASSERT_TRUE(writeBytes(dir.file("ok.jpg"), solidJpeg(64, 48, {1, 2, 3})));
  struct Case {
    const char *what;
    TAVMovieTrack *track;
    std::string path;
    int32_t duration;
  } cases[] = {{"missing file", v, dir.file("none.jpg"), 100},
               {"a folder", v, dir.path(), 100},
               {"empty path", v, "", 100},
               {"zero duration", v, dir.file("ok.jpg"), 0},
               {"no track", nullptr, dir.file("ok.jpg"), 100},
               {"sound track", s, dir.file("ok.jpg"), 100}};
  for (const Case &c : cases) {
    if (!c.track && c.what == std::string("sound track")) continue; // no ffmpeg here
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TAVMovieTrack_addFileSample(c.track, c.path.c_str(), &desc, c.duration), -1);
  }
  EXPECT_EQ(TAVMovieTrack_addFileSample(v, nullptr, &desc, 100), -1);
  EXPECT_EQ(TAVMovieTrack_addFileSample(v, dir.file("ok.jpg").c_str(), nullptr, 100), -1);
  EXPECT_EQ(TAVMovieTrack_sampleCount(v), 0);
  EXPECT_EQ(TAVMovieTrack_addFileSample(v, dir.file("ok.jpg").c_str(), &desc, 100), 0);
  TAVMovie_destroy(movie);
}

TEST(FileSamples, RewrittenFileIsReadAgain) {
  daxtest::TempDir dir;
  const MEDIA_SampleDescription desc = jpegDescription(64, 48);
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 64, 48);
  const std::string path = dir.file("f.jpg");
  const Rgb colours[] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {120, 120, 120}};
  ASSERT_TRUE(writeBytes(path, solidJpeg(64, 48, colours[0])));
  ASSERT_EQ(TAVMovieTrack_insertMediaSpan(v, 0, TAVMovieTrack_addFileSample(v, path.c_str(), &desc, 100), 100), 1);
  TAVVisualContext *vc = TAVVisualContext_create();
  TAVMovie_setVisualContext(movie, vc);
  TAVMovie_setTime(movie, 0);
  TAVVisualContext_task(vc);
  Rgb got;
  ASSERT_TRUE(shownColour(vc, &got));
  expectNear(got, colours[0], 3);
  for (int i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    const std::vector<uint8_t> next = solidJpeg(64, 48, colours[i]);
    // Odd rounds rewrite the file in place (same inode), even ones rename a new file over it.
    ASSERT_TRUE(i % 2 ? writeBytes(path, next) : replaceBytes(path, next));
    // Nobody has said so yet: the picture on screen stays until it is told.
    EXPECT_EQ(TAVVisualContext_task(vc), 0);
    EXPECT_EQ(TAVMovieTrack_sampleChanged(v, 0), 1);
    EXPECT_EQ(TAVVisualContext_task(vc), 1);
    ASSERT_TRUE(shownColour(vc, &got));
    expectNear(got, colours[i], 3);
    EXPECT_EQ(TAVVisualContext_task(vc), 0); // and it is decoded once, not on every pass
    EXPECT_EQ(sampleBytes(v, 0), next);
  }
  EXPECT_EQ(TAVMovieTrack_sampleChanged(v, 1), 0);
  EXPECT_EQ(TAVMovieTrack_sampleChanged(v, -1), 0);
  EXPECT_EQ(TAVMovieTrack_sampleChanged(nullptr, 0), 0);
  TAVVisualContext_destroy(vc);
  TAVMovie_destroy(movie);
}

TEST(FileSamples, ManySamplesReadBackThroughTheBoundedCache) {
  // More samples than the cache keeps, visited forwards, backwards and again: every read must
  // give the sample's own file, whichever entries were dropped meanwhile.
  daxtest::TempDir dir;
  const MEDIA_SampleDescription desc = jpegDescription(16, 16);
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 16, 16);
  const int N = 40;
  std::vector<std::vector<uint8_t>> files;
  for (int i = 0; i < N; ++i) {
    files.push_back(solidJpeg(16, 16, {(uint8_t)(i * 6), (uint8_t)(250 - i * 6), 77}));
    const std::string p = dir.file("s" + std::to_string(i) + ".jpg");
    ASSERT_TRUE(writeBytes(p, files.back()));
    ASSERT_EQ(TAVMovieTrack_addFileSample(v, p.c_str(), &desc, 40), i * 40);
  }
  std::vector<int> visits;
  for (int i = 0; i < N; ++i) visits.push_back(i);
  for (int i = N - 1; i >= 0; --i) visits.push_back(i);
  for (int i = 0; i < N; i += 7) visits.push_back(i);
  for (int i : visits) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sampleBytes(v, i), files[(size_t)i]);
  }
  TAVMovie_destroy(movie);
}

TEST(FileSamples, MissingFileShowsNothingAndExportsBlack) {
  daxtest::TempDir dir;
  const MEDIA_SampleDescription desc = jpegDescription(64, 48);
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 64, 48);
  const Rgb colours[] = {{220, 60, 30}, {30, 160, 220}, {200, 200, 40}};
  for (int i = 0; i < 3; ++i) {
    const std::string p = dir.file("m" + std::to_string(i) + ".jpg");
    ASSERT_TRUE(writeBytes(p, solidJpeg(64, 48, colours[i])));
    ASSERT_EQ(TAVMovieTrack_insertMediaSpan(v, i * 200, TAVMovieTrack_addFileSample(v, p.c_str(), &desc, 200), 200), 1);
  }
  // Read once, so that a cached copy exists: a file that has gone must not be served from it.
  EXPECT_FALSE(sampleBytes(v, 1).empty());
  ASSERT_EQ(unlink(dir.file("m1.jpg").c_str()), 0);
  // The third turns unreadable in another way: cut to nothing.
  ASSERT_TRUE(writeBytes(dir.file("m2.jpg"), {}));
  size_t size = 99;
  EXPECT_EQ(TAVMovieTrack_sampleData(v, 1, &size, nullptr), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(TAVMovieTrack_sampleData(v, 2, &size, nullptr), nullptr);

  TAVVisualContext *vc = TAVVisualContext_create();
  TAVMovie_setVisualContext(movie, vc);
  const struct {
    int32_t t;
    bool picture;
  } views[] = {{0, true}, {250, false}, {450, false}, {50, true}};
  for (const auto &view : views) {
    SCOPED_TRACE(view.t);
    TAVMovie_setTime(movie, view.t);
    TAVVisualContext_task(vc);
    Rgb got;
    EXPECT_EQ(shownColour(vc, &got), view.picture);
    EXPECT_EQ(TAVVisualContext_sampleIndex(vc), view.picture ? 0 : -1);
  }
  TAVVisualContext_destroy(vc);

  MEDIA_ExportPreset preset;
  MEDIA_defaultExportPreset(&preset);
  preset.crf = 10;
  MEDIA_ExportOptions opt = {};
  opt.preset = &preset;
  const std::string out = dir.file("out.mov");
  ASSERT_EQ(TAVMovie_export(movie, out.c_str(), &opt), 1);
  TAVMovie_destroy(movie);
  MEDIA_MovieReader *r = MEDIA_openMovie(out.c_str());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(MEDIA_movieSampleCount(r), 3);
  const Rgb want[] = {colours[0], {0, 0, 0}, {0, 0, 0}};
  std::vector<uint8_t> px(64 * 48 * 4);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(MEDIA_movieReadPicture(r, i, px.data(), 64, 48, 64 * 4), 1);
    const uint8_t *p = &px[(24 * 64 + 32) * 4];
    expectNear({p[1], p[2], p[3]}, want[i], 6);
  }
  MEDIA_closeMovie(r);
}

TEST(FileSamples, ExportReadsEachFileAsItIsNow) {
  // A picture replaced after it was first shown is exported as it is now.
  daxtest::TempDir dir;
  const MEDIA_SampleDescription desc = jpegDescription(64, 48);
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 64, 48);
  const std::string path = dir.file("x.jpg");
  ASSERT_TRUE(writeBytes(path, solidJpeg(64, 48, {230, 30, 30})));
  const int32_t m = TAVMovieTrack_addFileSample(v, path.c_str(), &desc, 300);
  ASSERT_EQ(TAVMovieTrack_insertMediaSpan(v, 0, m, 300), 1);
  ASSERT_EQ(TAVMovieTrack_insertMediaSpan(v, 300, m, 300), 1); // the same picture twice
  EXPECT_FALSE(sampleBytes(v, 0).empty());
  ASSERT_TRUE(replaceBytes(path, solidJpeg(64, 48, {30, 230, 30})));
  MEDIA_ExportOptions opt = {};
  const std::string out = dir.file("x.mov");
  ASSERT_EQ(TAVMovie_export(movie, out.c_str(), &opt), 1);
  TAVMovie_destroy(movie);
  MEDIA_MovieReader *r = MEDIA_openMovie(out.c_str());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(MEDIA_movieSampleCount(r), 2);
  std::vector<uint8_t> px(64 * 48 * 4);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(MEDIA_movieReadPicture(r, i, px.data(), 64, 48, 64 * 4), 1);
    const uint8_t *p = &px[(24 * 64 + 32) * 4];
    expectNear({p[1], p[2], p[3]}, {30, 230, 30}, 8);
  }
  MEDIA_closeMovie(r);
}

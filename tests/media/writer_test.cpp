// Writers: the export keeps every frame's duration (the last one too) and mixes every sound
// track at its place; files appear complete or not at all; presets parse strictly.
#include "media_fixtures.h"
#include "media/export_preset.h"
#include "media/writer.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <sstream>

using namespace mediatest;

namespace {

// Returns the names in the order readdir gives them, so callers that compare positions sort first.
// Hidden names are kept and just "." and ".." are dropped, because the tests count on seeing a
// leftover such as ".Garden.mov.part123". A folder that cannot be opened gives an empty list, the
// same as an empty folder.
std::vector<std::string> listDir(const std::string &path) {
  std::vector<std::string> names;
  DIR *d = opendir(path.c_str());
  if (!d) return names;
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.' || (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")))
      names.push_back(e->d_name);
  closedir(d);
  return names;
}

// pts and duration of every video packet, in presentation order: in ms, or with ticks in the
// stream's own time base.
std::vector<std::pair<long, long>> videoPackets(const std::string &file, bool ticks = false) {
  // With ticks the raw integer pts and duration are asked for, which suits containers whose time
  // base is already the unit under test. Without them ffprobe gives seconds, and these are scaled
  // to ms below.
  std::string out = capture(std::string("ffprobe -v error -select_streams v:0 -show_entries packet=") +
                            (ticks ? "pts,duration" : "pts_time,duration_time") +
                            " -of csv=p=0 '" + file + "'");
  std::vector<std::pair<long, long>> rows;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    double pts = 0, dur = 0;
    // One parsed number is enough for a row: a packet whose duration is not a number still counts,
    // with duration 0, so a missing duration shows up as a wrong value and not as a missing frame.
    if (sscanf(line.c_str(), "%lf,%lf", &pts, &dur) >= 1)
      rows.push_back(ticks ? std::make_pair(lround(pts), lround(dur))
                           : std::make_pair(lround(pts * 1000), lround(dur * 1000)));
  }
  // ffprobe lists packets in file order, which is decode order; with B-frames that differs from
  // presentation order. Sorting the pairs puts the smallest pts first, so row i is frame i.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The stream argument is an ffprobe selector such as "v:0" or "a:0". The answer is plain key=value
// lines without section wrappers, so callers look for "key=value" as a substring, and a value can
// be matched by its first digits.
std::string probe(const std::string &file, const std::string &entries, const char *stream) {
  return capture(std::string("ffprobe -v error -select_streams ") + stream +
                 " -show_entries " + entries + " -of default=nw=1 '" + file + "'");
}

// The common movie is five solid pictures of very uneven length, starting at 0, 33, 133, 1133 and
// 1233 ms and ending at 1266. Picture i has the colour (50i, 128, 255 - 50i), so red and blue tell
// which frame a decoded pixel came from while green stays the same.
struct ExportFixture : ::testing::Test {
  daxtest::TempDir dir;
  TAVMovie *movie = nullptr;
  TAVMovieTrack *video = nullptr;
  std::vector<int32_t> durations = {33, 100, 1000, 100, 33};
  void SetUp() override {
    movie = TAVMovie_create();
    video = TAVMovie_newVideoTrack(movie, 320, 240);
    const MEDIA_SampleDescription desc = jpegDescription(320, 240);
    int32_t t = 0;
    for (size_t i = 0; i < durations.size(); ++i) {
      std::vector<uint8_t> j = solidJpeg(320, 240, {(uint8_t)(50 * i), 128, (uint8_t)(255 - 50 * i)});
      // Each sample is stored with a media duration of 1000 ms whatever its final length. The
      // lengths in the table come from the edits alone, so an export that used the sample's own
      // duration would fail the timing tests.
      int32_t m = TAVMovieTrack_addSample(video, j.data(), j.size(), &desc, 1000);
      ASSERT_EQ(TAVMovieTrack_insertMediaSpan(video, t, m, 1000), 1);
      // Cuts the front of the span just inserted at t and leaves durations[i] ms of it. For the
      // first frame 967 ms go and 33 stay; for the 1000 ms frame the cut has length 0 and must
      // still return 1.
      ASSERT_EQ(TAVMovieTrack_deleteSegment(video, t, 1000 - durations[i]), 1);
      // t stays equal to the length of the track so far, so the next span is appended at the end.
      t += durations[i];
    }
  }
  void TearDown() override { TAVMovie_destroy(movie); }
  // The sum is 33 + 100 + 1000 + 100 + 33 = 1266 ms, the length the finished files are measured
  // against.
  int32_t total() const {
    int32_t s = 0;
    for (int32_t d : durations) s += d;
    return s;
  }
};

TEST_F(ExportFixture, EveryFrameKeepsItsDurationAndBothSoundsAreMixedInPlace) {
  ASSERT_TRUE(tone(dir.file("low.wav"), 440, 2.0));
  ASSERT_TRUE(tone(dir.file("high.wav"), 1000, 2.0, 44100));
  // low: [0, 400) from its start; high: 200 ms trimmed off the front, at [700, 1100).
  TAVMovieTrack *low = TAVMovie_newSoundTrack(movie, dir.file("low.wav").c_str(), 256);
  TAVMovieTrack *high = TAVMovie_newSoundTrack(movie, dir.file("high.wav").c_str(), 256);
  ASSERT_NE(low, nullptr);
  ASSERT_NE(high, nullptr);
  TAVMovieTrack_deleteSegment(low, 400, 1600);
  TAVMovieTrack_deleteSegment(high, 600, 1400);
  // The order of these edits matters because each one uses the times left by the one before. The
  // 2000 ms tone is first cut to [0, 600), then loses its first 200 ms and is 400 ms long, and the
  // empty time then moves it to [700, 1100).
  TAVMovieTrack_deleteSegment(high, 0, 200);
  TAVMovieTrack_insertEmptyTime(high, 0, 700);
  // The later sound ends at 1100 ms, before the last picture does, so the length of the movie is
  // still set by the video track.
  ASSERT_EQ(TAVMovie_duration(movie), total());

  std::vector<std::pair<int32_t, int32_t>> progress;
  MEDIA_ExportPreset preset;
  MEDIA_defaultExportPreset(&preset);
  preset.threads = 2;
  MEDIA_ExportOptions opt = {};
  opt.preset = &preset;
  // A lambda without captures converts to a plain function pointer, so the vector has to travel
  // through progressUser. It must outlive the export call, which it does as a local of the test.
  opt.progress = [](void *u, int32_t done, int32_t all) {
    ((std::vector<std::pair<int32_t, int32_t>> *)u)->push_back({done, all});
  };
  opt.progressUser = &progress;
  const std::string out = dir.file("Garden.mov");
  ASSERT_EQ(TAVMovie_export(movie, out.c_str(), &opt), 1);
  ASSERT_FALSE(progress.empty());
  // The last report must say that the whole length is done, in movie milliseconds: 1266 of 1266.
  EXPECT_EQ(progress.back().first, total());
  EXPECT_EQ(progress.back().second, total());

  const auto packets = videoPackets(out);
  ASSERT_EQ(packets.size(), durations.size());
  long at = 0;
  for (size_t i = 0; i < packets.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(packets[i].first, at);
    // The last frame is the telling one: no later pts exists from which its 33 ms could be worked
    // out, so the length has to be written in the file itself.
    EXPECT_EQ(packets[i].second, durations[i]);
    at += durations[i];
  }
  const std::string vs = probe(out, "stream=codec_name,pix_fmt,color_space,color_range,"
                                    "color_primaries,width,height,duration", "v:0");
  EXPECT_NE(vs.find("codec_name=h264"), std::string::npos) << vs;
  EXPECT_NE(vs.find("pix_fmt=yuv420p"), std::string::npos) << vs;
  EXPECT_NE(vs.find("color_space=smpte170m"), std::string::npos) << vs;
  EXPECT_NE(vs.find("color_range=tv"), std::string::npos) << vs;
  EXPECT_NE(vs.find("color_primaries=smpte170m"), std::string::npos) << vs;
  EXPECT_NE(vs.find("width=320"), std::string::npos) << vs;
  // Matches the start of the printed value, so further decimals after 1.266 do not matter.
  EXPECT_NE(vs.find("duration=1.266"), std::string::npos) << vs;
  const std::string as = probe(out, "stream=codec_name,sample_rate", "a:0");
  EXPECT_NE(as.find("codec_name=aac"), std::string::npos) << as;

  MEDIA_Audio a;
  ASSERT_EQ(MEDIA_readAudio(out.c_str(), 48000, 1, &a), 1);
  // The 30 ms allowance leaves room for the AAC frame size, since the coded sound comes in blocks
  // of 1024 samples and need not end exactly with the pictures.
  EXPECT_NEAR(a.durationMs, total(), 30);
  // Measures one pitch in a window given in ms. The sound was read as mono at 48000, so one ms is
  // 48 samples: level(50, 350, 440) looks at 14400 samples from sample 2400. A window that runs
  // past the end gives -1, which is below the threshold of the checks that expect a tone.
  auto level = [&](int32_t fromMs, int32_t toMs, double hz) {
    size_t from = (size_t)fromMs * 48, n = (size_t)(toMs - fromMs) * 48;
    if (from + n > (size_t)a.frames) return -1.0;
    return toneLevel(a.samples + from, n, 48000, hz);
  };
  // lavfi's tones are at 1/8 of full scale: about 0.06 here.
  EXPECT_GT(level(50, 350, 440), 0.03);
  // The windows stay 50 ms inside the edges of each span, so that the encoder's smearing around a
  // start or stop is not measured. Where one tone is expected the other must be absent, which
  // shows that each track sits at its own place; 450 to 650 is the gap where both must be silent.
  EXPECT_LT(level(50, 350, 1000), 0.005);
  EXPECT_LT(level(450, 650, 440), 0.005);
  EXPECT_LT(level(450, 650, 1000), 0.005);
  EXPECT_GT(level(750, 1050, 1000), 0.03);
  EXPECT_LT(level(750, 1050, 440), 0.005);
  // After the second tone ends at 1100 ms the track is silent. The window ends at 1150 + 80 = 1230
  // ms, inside the shortest length the duration check accepts, 1236 ms.
  EXPECT_LT(rms(a.samples + 1150 * 48, 80 * 48), 0.005);
  MEDIA_freeAudio(&a);
  // Nothing but the movie is left in the folder.
  std::vector<std::string> names = listDir(dir.path());
  // The three are low.wav, high.wav and Garden.mov. Since listDir keeps hidden names, a leftover
  // temporary file would make it four.
  EXPECT_EQ(names.size(), 3u);
}

TEST_F(ExportFixture, PresetSizeAndVolumeAreApplied) {
  ASSERT_TRUE(tone(dir.file("t.wav"), 440, 1.0));
  TAVMovieTrack *s = TAVMovie_newSoundTrack(movie, dir.file("t.wav").c_str(), 256);
  ASSERT_NE(s, nullptr);
  MEDIA_ExportPreset preset;
  const char *text = "preset=ultrafast\ncrf=30\nwidth=161\nheight=120\ncontainer=mp4\n"
                     "audio_channels=1\naudio_rate=44100\n";
  ASSERT_EQ(MEDIA_parseExportPreset(text, (int32_t)strlen(text), &preset), 1);
  MEDIA_ExportOptions opt = {};
  opt.preset = &preset;
  const std::string full = dir.file("full.mp4"), half = dir.file("half.mp4");
  ASSERT_EQ(TAVMovie_export(movie, full.c_str(), &opt), 1);
  // The same movie is exported twice and just this volume changes in between. Full volume is 256,
  // so 128 should halve the amplitude, and the two files can be compared directly without knowing
  // the absolute level.
  TAVMovieTrack_setVolume(s, 128);
  ASSERT_EQ(TAVMovie_export(movie, half.c_str(), &opt), 1);
  const std::string vs = probe(full, "stream=width,height", "v:0");
  EXPECT_NE(vs.find("width=160"), std::string::npos) << vs; // rounded down to even
  EXPECT_NE(vs.find("height=120"), std::string::npos) << vs;
  EXPECT_NE(probe(full, "format=format_name", "v:0").find("mp4"), std::string::npos);
  const std::string as = probe(full, "stream=sample_rate,channels,duration", "a:0");
  EXPECT_NE(as.find("sample_rate=44100"), std::string::npos) << as;
  EXPECT_NE(as.find("channels=1"), std::string::npos) << as;
  MEDIA_Audio a, b;
  ASSERT_EQ(MEDIA_readAudio(full.c_str(), 48000, 1, &a), 1);
  ASSERT_EQ(MEDIA_readAudio(half.c_str(), 48000, 1, &b), 1);
  EXPECT_EQ(a.channels, 1);
  // Takes 700 ms starting at 100 ms, well inside the one-second tone, so that neither its start
  // nor its end disturbs the ratio. Both files are read as mono at 48000, hence 48 samples per ms.
  const double la = rms(a.samples + 48 * 100, 48 * 700), lb = rms(b.samples + 48 * 100, 48 * 700);
  EXPECT_NEAR(lb / la, 0.5, 0.05);
  MEDIA_freeAudio(&a);
  MEDIA_freeAudio(&b);
}

TEST_F(ExportFixture, CancelAndFailureLeaveTheDestinationAlone) {
  const std::string out = dir.file("Garden.mov");
  ASSERT_TRUE(daxtest::writeFile(out, "previous movie"));
  volatile int cancel = 0;
  // The callback raises the very flag the export watches, so the cancel arrives from inside the
  // export at its first progress report. That makes the moment repeatable without a second thread.
  MEDIA_ExportOptions opt = {};
  opt.cancel = &cancel;
  opt.progressUser = (void *)&cancel;
  opt.progress = [](void *u, int32_t, int32_t) { *(volatile int *)u = 1; };
  EXPECT_EQ(TAVMovie_export(movie, out.c_str(), &opt), 0);
  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(out, bytes));
  EXPECT_EQ(bytes, "previous movie");
  // The count covers hidden names too, so it would show a temporary file as well as a second
  // movie.
  EXPECT_EQ(listDir(dir.path()).size(), 1u); // no half-written file beside it
  EXPECT_EQ(TAVMovie_export(movie, dir.file("no/such/folder/x.mov").c_str(), nullptr), 0);
  TAVMovie *empty = TAVMovie_create();
  // A movie without tracks has nothing to export: the call returns 0 and, as the next count shows,
  // creates no file.
  EXPECT_EQ(TAVMovie_export(empty, dir.file("empty.mov").c_str(), nullptr), 0);
  TAVMovie_destroy(empty);
  EXPECT_EQ(listDir(dir.path()).size(), 1u);
  // Without cancel the same export replaces the old file.
  ASSERT_EQ(TAVMovie_export(movie, out.c_str(), nullptr), 1);
  ASSERT_TRUE(daxtest::readFile(out, bytes));
  // Null options mean defaults and no cancel flag. The frame count below shows that the
  // replacement is a complete movie and not just different bytes.
  EXPECT_NE(bytes, "previous movie");
  EXPECT_EQ(videoPackets(out).size(), durations.size());
}

// A link planted under the temporary name (or the destination's) points out of the folder:
// the export replaces the link and never writes through it, for each kind of writer.
TEST_F(ExportFixture, LinksUnderTheTemporaryNameAreNeverWrittenThrough) {
  // The victim lives in a folder of its own, so a change to it can come just from following a link
  // out of the export's folder.
  daxtest::TempDir outside;
  const std::string victim = outside.file("victim.txt");
  ASSERT_TRUE(daxtest::writeFile(victim, "keep me"));
  struct Case {
    const char *name;
    bool linkAtDestination;
  };
  static const Case cases[] = {{"Garden.mov", false}, {"Garden.mp4", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.file(c.name);
    // Gives a name such as ".Garden.mov.part4321". The spelling and the process id must match what
    // the writer uses, because a link under another name would not be in its way and the test
    // would prove nothing. If the writer's naming changes, this line and the other ".part" names
    // in these tests have to follow.
    const std::string tmp = dir.file(std::string(".") + c.name + ".part" + std::to_string(getpid()));
    ASSERT_EQ(symlink(victim.c_str(), tmp.c_str()), 0);
    if (c.linkAtDestination) {
      ASSERT_EQ(symlink(victim.c_str(), out.c_str()), 0);
    }
    ASSERT_EQ(TAVMovie_export(movie, out.c_str(), nullptr), 1);
    std::string bytes;
    ASSERT_TRUE(daxtest::readFile(victim, bytes));
    EXPECT_EQ(bytes, "keep me");
    struct stat st;
    // lstat looks at the name itself and does not follow a link. With stat, a link to the victim
    // would also count as a regular file and the check would pass wrongly.
    ASSERT_EQ(lstat(out.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_NE(lstat(tmp.c_str(), &st), 0); // neither the link nor a temporary file is left
    EXPECT_EQ(videoPackets(out).size(), durations.size());
  }
  // A sound movie goes the same way.
  std::vector<float> pcm(48000, 0.25f);
  const std::string sound = dir.file("Sound.mov");
  const std::string tmp = dir.file(".Sound.mov.part" + std::to_string(getpid()));
  ASSERT_EQ(symlink(victim.c_str(), tmp.c_str()), 0);
  ASSERT_EQ(MEDIA_writeSoundMovie(sound.c_str(), pcm.data(), 48000, 48000, 1), 1);
  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(victim, bytes));
  EXPECT_EQ(bytes, "keep me");
}

// The first pixel of a picture file, through ffmpeg.
Rgb firstPixel(const std::string &file) {
  std::string raw = capture("ffmpeg -v error -i '" + file + "' -vf crop=1:1:0:0 -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  // Black is the answer when ffmpeg yields anything but exactly three bytes. The colours the
  // callers expect all have a blue of at least 55, so a failed read cannot pass for a match.
  Rgb c = {0, 0, 0};
  if (raw.size() == 3) c = {(uint8_t)raw[0], (uint8_t)raw[1], (uint8_t)raw[2]};
  return c;
}

// WebM: VP9 and Opus, every frame at its time to the millisecond (the container's unit).
TEST_F(ExportFixture, WebmKeepsEveryFrameTimeWithVp9AndOpus) {
  ASSERT_TRUE(tone(dir.file("t.wav"), 440, 1.0, 44100));
  ASSERT_NE(TAVMovie_newSoundTrack(movie, dir.file("t.wav").c_str(), 256), nullptr);
  MEDIA_ExportPreset preset;
  MEDIA_defaultExportPreset(&preset);
  snprintf(preset.container, sizeof preset.container, "webm");
  MEDIA_ExportOptions opt = {};
  opt.preset = &preset;
  const std::string out = dir.file("Garden.webm");
  ASSERT_EQ(TAVMovie_export(movie, out.c_str(), &opt), 1);
  EXPECT_NE(probe(out, "stream=codec_name", "v:0").find("codec_name=vp9"), std::string::npos);
  EXPECT_NE(probe(out, "stream=codec_name", "a:0").find("codec_name=opus"), std::string::npos);
  // With a time base of 1/1000 one tick is one ms. The packet times below are therefore read as
  // raw ticks and compared with the durations without any rounding.
  EXPECT_NE(probe(out, "stream=time_base", "v:0").find("time_base=1/1000"), std::string::npos);
  const auto packets = videoPackets(out, true);
  ASSERT_EQ(packets.size(), durations.size());
  long at = 0;
  for (size_t i = 0; i < packets.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(packets[i].first, at);
    at += durations[i];
  }
  MEDIA_Audio a;
  ASSERT_EQ(MEDIA_readAudio(out.c_str(), 48000, 1, &a), 1);
  // The tone lasts one second and the window covers 100 to 700 ms, away from both of its ends.
  EXPECT_GT(toneLevel(a.samples + 48 * 100, 48 * 600, 48000, 440), 0.03);
  MEDIA_freeAudio(&a);
}

// GIF: one delay per frame in hundredths, each the frame's end minus its start on the
// hundredths grid; a chosen width keeps the shape.
TEST_F(ExportFixture, GifDelaysAreTheFrameDurationsInHundredths) {
  struct Case {
    std::vector<int32_t> durations;
  };
  // The first list has lengths that are whole hundredths; the second is the fixture's, where 33 ms
  // does not fit the hundredths grid and the rounding rule shows.
  const Case cases[] = {{{100, 250, 1000, 40}}, {durations}};
  for (const Case &c : cases) {
    TAVMovie *m = TAVMovie_create();
    TAVMovieTrack *v = TAVMovie_newVideoTrack(m, 320, 240);
    const MEDIA_SampleDescription desc = jpegDescription(320, 240);
    int32_t t = 0;
    for (size_t i = 0; i < c.durations.size(); ++i) {
      std::vector<uint8_t> j = solidJpeg(320, 240, {(uint8_t)(60 * i), 200, 40});
      // Here the media duration is the frame's own length, so the span is inserted whole and no
      // cut follows.
      int32_t media = TAVMovieTrack_addSample(v, j.data(), j.size(), &desc, c.durations[i]);
      ASSERT_EQ(TAVMovieTrack_insertMediaSpan(v, t, media, c.durations[i]), 1);
      t += c.durations[i];
    }
    MEDIA_ExportPreset preset;
    MEDIA_defaultExportPreset(&preset);
    snprintf(preset.container, sizeof preset.container, "gif");
    // Only the width is set. From 320x240 a width of 160 must give a height of 120, which the
    // probe below checks.
    preset.width = 160;
    MEDIA_ExportOptions opt = {};
    opt.preset = &preset;
    std::vector<std::pair<int32_t, int32_t>> progress;
    opt.progress = [](void *u, int32_t done, int32_t all) {
      ((std::vector<std::pair<int32_t, int32_t>> *)u)->push_back({done, all});
    };
    opt.progressUser = &progress;
    const std::string out = dir.file("Garden.gif");
    ASSERT_EQ(TAVMovie_export(m, out.c_str(), &opt), 1);
    TAVMovie_destroy(m);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, t);
    EXPECT_NE(probe(out, "stream=codec_name,width,height", "v:0")
                  .find("codec_name=gif\nwidth=160\nheight=120"), std::string::npos);
    const auto packets = videoPackets(out, true);
    ASSERT_EQ(packets.size(), c.durations.size());
    int32_t start = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      const int32_t end = start + c.durations[i];
      // Both ends are rounded, not the duration, so errors do not add up over the frames. For the
      // fixture's lengths the ends 33, 133, 1133, 1233 and 1266 round to 3, 13, 113, 123 and 127,
      // which gives delays of 3, 10, 100, 10 and 4: the same 33 ms becomes 3 at the start and 4 at
      // the end.
      const long want = lround(end / 10.0) - lround(start / 10.0);
      EXPECT_EQ(packets[i].first, lround(start / 10.0));
      EXPECT_EQ(packets[i].second, want);
      // A length that is a multiple of ten moves both ends by whole ticks, so its delay must be
      // exact wherever the frame starts.
      if (c.durations[i] % 10 == 0) {
        EXPECT_EQ(packets[i].second * 10, c.durations[i]);
      }
      start = end;
    }
  }
  // The palette is the movie's own: a picture's colour comes back close.
  MEDIA_ExportPreset preset;
  MEDIA_defaultExportPreset(&preset);
  snprintf(preset.container, sizeof preset.container, "gif");
  MEDIA_ExportOptions opt = {};
  opt.preset = &preset;
  const std::string out = dir.file("Colours.gif");
  ASSERT_EQ(TAVMovie_export(movie, out.c_str(), &opt), 1);
  const Rgb c = firstPixel(out);
  // Picture 0 of the fixture is (0, 128, 255). The allowance of 12 is wider than in the other
  // colour tests because the value passes through JPEG and then a palette.
  EXPECT_NEAR(c.r, 0, 12);
  EXPECT_NEAR(c.g, 128, 12);
  EXPECT_NEAR(c.b, 255, 12);
}

// A PNG sequence at a chosen rate: as many pictures as the movie's length gives, each showing
// the frame under its time, and nothing left when the export cannot finish.
// A sequence exported again under the same name, now shorter, is the new sequence alone:
// the old one's later pictures go, the folder's other files stay.
TEST_F(ExportFixture, ASecondShorterSequenceLeavesNoOldPicturesBehind) {
  daxtest::TempDir folder;
  ASSERT_TRUE(daxtest::writeFile(folder.file("Garden notes.txt"), "notes"));
  MEDIA_ExportPreset preset;
  MEDIA_defaultExportPreset(&preset);
  snprintf(preset.container, sizeof preset.container, "png");
  MEDIA_ExportOptions opt = {};
  opt.preset = &preset;
  const int rates[] = {30, 10};  // 38 pictures, then 13
  for (int rate : rates) {
    preset.rate = rate;
    ASSERT_EQ(TAVMovie_export(movie, folder.file("Garden.png").c_str(), &opt), 1);
  }
  std::vector<std::string> names = listDir(folder.path());
  std::sort(names.begin(), names.end());
  // Thirteen new pictures and the notes file. Pictures 14 to 38 of the first run must be gone.
  ASSERT_EQ(names.size(), 14u) << "from " << names.front() << " to " << names.back();
  // A space sorts before an underscore, so the notes come ahead of the pictures. The zero-padded
  // numbers make name order the same as picture order, so the last name shows the highest number.
  EXPECT_EQ(names.front(), "Garden notes.txt");
  EXPECT_EQ(names.back(), "Garden_00013.png");
}

TEST_F(ExportFixture, PngSequenceHasThePicturesTheDurationsGive) {
  // An empty frameOf means that just the number of pictures and their names are checked for that
  // rate.
  struct Case {
    int rate;
    int count;                 // round(1266 ms * rate)
    std::vector<int> frameOf;  // for each picture, the frame it shows
  };
  // Frame starts 0, 33, 133, 1133, 1233; end 1266.
  const Case cases[] = {
      {10, 13, {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 4}},
      {30, 38, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("rate " + std::to_string(c.rate));
    daxtest::TempDir folder;
    MEDIA_ExportPreset preset;
    MEDIA_defaultExportPreset(&preset);
    snprintf(preset.container, sizeof preset.container, "png");
    preset.rate = c.rate;
    MEDIA_ExportOptions opt = {};
    opt.preset = &preset;
    ASSERT_EQ(TAVMovie_export(movie, folder.file("Garden.png").c_str(), &opt), 1);
    std::vector<std::string> names = listDir(folder.path());
    std::sort(names.begin(), names.end());
    ASSERT_EQ((int)names.size(), c.count);
    char last[64];
    snprintf(last, sizeof last, "Garden_%05d.png", c.count);
    EXPECT_EQ(names.front(), "Garden_00001.png");
    EXPECT_EQ(names.back(), last);
    for (size_t k = 0; k < c.frameOf.size(); ++k) {
      SCOPED_TRACE("picture " + std::to_string(k + 1));
      const Rgb p = firstPixel(folder.file(names[k]));
      const int i = c.frameOf[k];
      // Neighbouring frames differ by 50 in red and in blue, so an allowance of 6 for coding loss
      // cannot confuse two of them. Green is the same in every frame and tells nothing.
      EXPECT_NEAR(p.r, 50 * i, 6);
      EXPECT_NEAR(p.b, 255 - 50 * i, 6);
    }
  }
  // A folder in the way of the fifth picture's temporary file: the export fails with one line
  // and the four pictures made before it are gone too.
  daxtest::TempDir folder;
  const std::string blocker = folder.file(".Garden_00005.png.part" + std::to_string(getpid()));
  // A directory under that name cannot be opened for writing as a file or removed with unlink, so
  // the export has to fail at picture 5, after four pictures are done.
  ASSERT_EQ(mkdir(blocker.c_str(), 0755), 0);
  MEDIA_ExportPreset preset;
  MEDIA_defaultExportPreset(&preset);
  snprintf(preset.container, sizeof preset.container, "png");
  preset.rate = 10;
  MEDIA_ExportOptions opt = {};
  opt.preset = &preset;
  EXPECT_EQ(TAVMovie_export(movie, folder.file("Garden.png").c_str(), &opt), 0);
  // Compares the whole listing with the blocker's bare name, so both finished pictures and other
  // temporary files would be noticed.
  EXPECT_EQ(listDir(folder.path()), std::vector<std::string>{blocker.substr(blocker.rfind('/') + 1)});
  // The same folder and options serve the cancel case next, so the obstacle has to go first or the
  // export would fail for the wrong reason.
  ASSERT_EQ(rmdir(blocker.c_str()), 0);
  // A cancelled export leaves no pictures behind.
  volatile int cancel = 0;
  opt.cancel = &cancel;
  opt.progressUser = (void *)&cancel;
  opt.progress = [](void *u, int32_t done, int32_t) {
    // Waits until more than 500 of the 1266 ms are reported before raising the flag, so the export
    // is stopped part way through and not at its first report.
    if (done > 500) *(volatile int *)u = 1;
  };
  EXPECT_EQ(TAVMovie_export(movie, folder.file("Garden.png").c_str(), &opt), 0);
  EXPECT_TRUE(listDir(folder.path()).empty());
}

// A shorter export to the same name takes away the higher-numbered pictures of a longer one
// made before, and nothing else: not a picture after a gap in the numbers, not a name of
// another pattern, not what a link points to, not a folder.
TEST_F(ExportFixture, AShorterPngSequenceRemovesTheOlderPicturesAboveIt) {
  daxtest::TempDir folder, outside;
  const std::string victim = outside.file("victim.png");
  ASSERT_TRUE(daxtest::writeFile(victim, "keep me"));
  const std::string before = daxtest::md5(victim);
  MEDIA_ExportPreset preset;
  MEDIA_defaultExportPreset(&preset);
  snprintf(preset.container, sizeof preset.container, "png");
  // The options hold a pointer to the preset, so changing preset.rate later is enough to alter the
  // next export.
  MEDIA_ExportOptions opt = {};
  opt.preset = &preset;
  const std::string dest = folder.file("Garden.png");
  auto picture = [&](int n) {
    char name[64];
    snprintf(name, sizeof name, "Garden_%05d.png", n);
    return std::string(name);
  };
  // 1266 ms at 8 per second: 10 pictures; the longer run's ninth picture is a link out.
  preset.rate = 8;
  ASSERT_EQ(TAVMovie_export(movie, dest.c_str(), &opt), 1);
  ASSERT_EQ(listDir(folder.path()).size(), 10u);
  // Puts a link in place of a picture that the shorter run should remove. Deleting the name must
  // take away the link and leave its target.
  ASSERT_EQ(unlink(folder.file(picture(9)).c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), folder.file(picture(9)).c_str()), 0);
  // Picture 11 does not exist, so the numbers run 1 to 10 and then jump to 12. The clean-up is
  // expected to count upwards from the last new picture and stop at the first missing number.
  ASSERT_TRUE(daxtest::writeFile(folder.file(picture(12)), "after a gap"));
  ASSERT_TRUE(daxtest::writeFile(folder.file("Garden_0007.png"), "another pattern"));
  // At 3 per second: 4 pictures.
  preset.rate = 3;
  ASSERT_EQ(TAVMovie_export(movie, dest.c_str(), &opt), 1);
  std::vector<std::string> names = listDir(folder.path());
  std::sort(names.begin(), names.end());
  // The list is in sorted order: "Garden_00012" comes before "Garden_0007" because their fourth
  // digits are 1 and 7.
  const std::vector<std::string> want = {picture(1), picture(2), picture(3), picture(4),
                                         picture(12), "Garden_0007.png"};
  EXPECT_EQ(names, want);
  EXPECT_EQ(daxtest::md5(victim), before);
  for (int n = 1; n <= 4; ++n)
    EXPECT_NE(probe(folder.file(picture(n)), "stream=codec_name", "v:0").find("codec_name=png"),
              std::string::npos);
  // A folder under a number stops the clean-up there: it and the pictures after it stay.
  daxtest::TempDir second;
  const std::string dest2 = second.file("Garden.png");
  preset.rate = 8;
  ASSERT_EQ(TAVMovie_export(movie, dest2.c_str(), &opt), 1);
  // Picture 6 becomes a folder. The shorter run writes 1 to 4, removes 5 and meets the folder at
  // 6, so 6 to 10 remain in the list below.
  ASSERT_EQ(unlink(second.file(picture(6)).c_str()), 0);
  ASSERT_EQ(mkdir(second.file(picture(6)).c_str(), 0755), 0);
  preset.rate = 3;
  ASSERT_EQ(TAVMovie_export(movie, dest2.c_str(), &opt), 1);
  names = listDir(second.path());
  std::sort(names.begin(), names.end());
  const std::vector<std::string> want2 = {picture(1), picture(2), picture(3), picture(4), picture(6),
                                          picture(7), picture(8), picture(9), picture(10)};
  EXPECT_EQ(names, want2);
}

TEST(ExportPictures, ColoursAndSizesSurviveTheEncoder) {
  daxtest::TempDir dir;
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 320, 240);
  // The pictures differ in size and shape, from 100x100 to 4000x3000, while the track is 320x240.
  // Each has to come out in its own colour at the centre of the frame whatever scaling it needs.
  struct Pic {
    int w, h;
    Rgb c;
  } pics[] = {{320, 240, {220, 60, 30}}, {4000, 3000, {30, 160, 220}}, {100, 100, {128, 128, 128}},
              {320, 240, {16, 16, 16}}};
  int32_t t = 0;
  for (const Pic &p : pics) {
    std::vector<uint8_t> j = solidJpeg(p.w, p.h, p.c);
    const MEDIA_SampleDescription desc = jpegDescription(p.w, p.h);
    ASSERT_EQ(TAVMovieTrack_insertMediaSpan(v, t, TAVMovieTrack_addSample(v, j.data(), j.size(), &desc, 200), 200), 1);
    t += 200;
  }
  // Inserting at 200 pushes everything after the first picture back by 100 ms. The starts 0, 200,
  // 400 and 600 become 0, 300, 500 and 700, and the gap at 200 counts as a fifth sample of its
  // own.
  TAVMovieTrack_insertEmptyTime(v, 200, 100); // black between the first two
  MEDIA_ExportPreset preset;
  MEDIA_defaultExportPreset(&preset);
  // A low crf keeps the coding loss small, so the colours can be held to within 6.
  preset.crf = 10;
  MEDIA_ExportOptions opt = {};
  opt.preset = &preset;
  const std::string out = dir.file("c.mov");
  ASSERT_EQ(TAVMovie_export(movie, out.c_str(), &opt), 1);
  // The movie is gone before the file is opened, so what follows depends on the file alone.
  TAVMovie_destroy(movie);
  MEDIA_MovieReader *r = MEDIA_openMovie(out.c_str());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(MEDIA_movieSampleCount(r), 5);
  const Rgb want[] = {pics[0].c, {0, 0, 0}, pics[1].c, pics[2].c, pics[3].c};
  const int32_t starts[] = {0, 200, 300, 500, 700};
  std::vector<uint8_t> px(320 * 240 * 4);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    MEDIA_VideoSample s;
    ASSERT_EQ(MEDIA_movieSample(r, i, &s), 1);
    EXPECT_EQ(s.time, starts[i]);
    ASSERT_EQ(MEDIA_movieReadPicture(r, i, px.data(), 320, 240, 320 * 4), 1);
    // The centre pixel, column 160 of row 120, at 4 bytes per pixel. Red, green and blue are bytes
    // 1 to 3; byte 0 is not compared.
    const uint8_t *p = &px[(120 * 320 + 160) * 4];
    EXPECT_NEAR(p[1], want[i].r, 6);
    EXPECT_NEAR(p[2], want[i].g, 6);
    EXPECT_NEAR(p[3], want[i].b, 6);
  }
  MEDIA_closeMovie(r);
}

TEST(SoundMovie, OneAudioTrack) {
  daxtest::TempDir dir;
  const int rate = 44100;
  // 44100 * 3 / 2 = 66150 samples, which is 1500 ms of mono sound.
  std::vector<float> pcm((size_t)rate * 3 / 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = 0.3f * (float)std::sin(2 * M_PI * 660 * i / rate);
  const std::string path = dir.file("Audio00001.mov");
  ASSERT_EQ(MEDIA_writeSoundMovie(path.c_str(), pcm.data(), (int64_t)pcm.size(), rate, 1), 1);
  const std::string s = capture("ffprobe -v error -show_entries stream=codec_type,codec_name,"
                                "sample_rate -of default=nw=1 '" + path + "'");
  EXPECT_NE(s.find("codec_type=audio"), std::string::npos) << s;
  EXPECT_EQ(s.find("codec_type=video"), std::string::npos) << s;
  EXPECT_NE(s.find("sample_rate=44100"), std::string::npos) << s;
  EXPECT_NEAR(MEDIA_audioFileDuration(path.c_str()), 1500, 30);
  // Zero frames are refused, and the count after it shows that the refused call leaves no file
  // behind.
  EXPECT_EQ(MEDIA_writeSoundMovie(dir.file("none.mov").c_str(), pcm.data(), 0, rate, 1), 0);
  EXPECT_EQ(listDir(dir.path()).size(), 1u);
}

// A recording written as it grows: the finished file holds every frame, and a copy taken
// before the end (what a crash would leave) reads up to its last fragment.
TEST(SoundMovie, RecordingReadsWithoutItsEnd) {
  daxtest::TempDir dir;
  const int rate = 48000, channels = 2;
  const std::string path = dir.file("record_temp.mov"), cut = dir.file("cut.mov");
  MEDIA_SoundWriter *w = MEDIA_openSoundWriter(path.c_str(), rate, channels);
  ASSERT_NE(w, nullptr);
  // 48000 / 50 = 960 frames for two channels, so 1920 interleaved floats. The writer takes its
  // length in frames, which is why the size is divided by the channels when a block is added.
  std::vector<float> block((size_t)rate / 50 * channels);  // 20 ms, as the writer's thread adds
  int64_t frame = 0;
  for (int b = 0; b < 150; ++b) {  // 3 s
    // The frame counter runs on across blocks, so the sines have no jump at block borders and the
    // value at frame f can be computed again from f alone when the file is read back.
    for (size_t i = 0; i < block.size() / channels; ++i, ++frame) {
      block[2 * i] = 0.5f * (float)std::sin(2 * M_PI * 440 * frame / rate);
      block[2 * i + 1] = 0.25f * (float)std::sin(2 * M_PI * 880 * frame / rate);
    }
    ASSERT_EQ(MEDIA_soundWriterAdd(w, block.data(), (int64_t)block.size() / channels), 1);
    // Block 99 is the hundredth, so 100 * 20 ms have been added. The writer is still open, and the
    // copy holds just what has reached the file by then.
    if (b == 99) {  // 2 s in: the file as a crash would leave it
      std::string bytes;
      ASSERT_TRUE(daxtest::readFile(path, bytes));
      ASSERT_TRUE(daxtest::writeFile(cut, bytes));
    }
  }
  ASSERT_EQ(MEDIA_closeSoundWriter(w), 1);
  // PCM: no encoder delay or padding, so the file lasts exactly what was added.
  EXPECT_EQ(MEDIA_audioFileDuration(path.c_str()), 3000);
  // Fragments of half a second: the cut copy holds at least 1.5 of its 2 seconds.
  const int32_t cutMs = MEDIA_audioFileDuration(cut.c_str());
  // The last half-second fragment may not be in the file yet, which gives the lower limit. The
  // upper one holds because no more than 2000 ms had been added.
  EXPECT_GE(cutMs, 1500);
  EXPECT_LE(cutMs, 2000);
  MEDIA_Audio audio = {};
  // Zero for rate and channels is used here where other tests ask for 48000 and mono; the checks
  // below expect the recording's own rate and both channels back.
  ASSERT_EQ(MEDIA_readAudio(cut.c_str(), 0, 0, &audio), 1);
  EXPECT_EQ(audio.channels, 2);
  EXPECT_EQ(audio.rate, rate);
  // Every frame comes back where it was written, to 16-bit precision, on both channels.
  for (int64_t f = 0; f < audio.frames; f += 997) {
    ASSERT_NEAR(audio.samples[f * 2], 0.5 * std::sin(2 * M_PI * 440 * f / rate), 1e-4) << f;
    ASSERT_NEAR(audio.samples[f * 2 + 1], 0.25 * std::sin(2 * M_PI * 880 * f / rate), 1e-4) << f;
  }
  MEDIA_freeAudio(&audio);
  EXPECT_EQ(MEDIA_openSoundWriter(dir.file("no/such/folder.mov").c_str(), rate, channels), nullptr);
  // The path is one that could be opened before, so the refusal here is due to the channel count
  // of 0.
  EXPECT_EQ(MEDIA_openSoundWriter(path.c_str(), rate, 0), nullptr);
}

// A link planted under the recording's name, to a file outside the folder or to no file at
// all: the recording replaces the link and never writes through it.
TEST(SoundMovie, RecordingNeverWritesThroughALinkUnderItsName) {
  daxtest::TempDir dir, outside;
  const std::string victim = outside.file("victim.mov"), absent = outside.file("absent.mov");
  ASSERT_TRUE(daxtest::writeFile(victim, "keep me"));
  const std::string before = daxtest::md5(victim);
  // An empty sum would equal another empty sum later, and the comparison after the recording would
  // then pass without proving anything.
  ASSERT_FALSE(before.empty());
  const int rate = 48000;
  // The second target does not exist. Opening such a link to create a file would make the target
  // outside the folder, a case the unchanged victim alone would not reveal.
  for (const std::string &target : {victim, absent}) {
    SCOPED_TRACE(target);
    const std::string path = dir.file("record_temp.mov");
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    MEDIA_SoundWriter *w = MEDIA_openSoundWriter(path.c_str(), rate, 1);
    ASSERT_NE(w, nullptr);
    std::vector<float> block((size_t)rate / 2, 0.25f);
    // Four blocks of half a second make 2000 ms, or 96000 mono frames, the numbers checked below.
    for (int b = 0; b < 4; ++b) ASSERT_EQ(MEDIA_soundWriterAdd(w, block.data(), (int64_t)block.size()), 1);
    ASSERT_EQ(MEDIA_closeSoundWriter(w), 1);
    EXPECT_EQ(daxtest::md5(victim), before);
    struct stat st;
    EXPECT_NE(lstat(absent.c_str(), &st), 0);  // nothing was made at the link's target
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(MEDIA_audioFileDuration(path.c_str()), 2000);
    MEDIA_Audio audio = {};
    ASSERT_EQ(MEDIA_readAudio(path.c_str(), 0, 0, &audio), 1);
    EXPECT_EQ(audio.channels, 1);
    EXPECT_EQ(audio.frames, 2 * rate);
    EXPECT_NEAR(audio.samples[rate], 0.25, 1e-4);
    MEDIA_freeAudio(&audio);
    // symlink fails when the name is taken, so the finished recording has to be removed before the
    // next round plants its link.
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
}

// One row holds the text, the expected return value and the fields expected afterwards. The fields
// are checked for refused texts too, where they must be the defaults.
struct PresetCase {
  const char *text;
  int ok;
  const char *preset;
  int crf;
  int audioBitrate;
};

// The second row gathers what is tolerated: a comment, an empty line, spaces around the key and
// value, a carriage return and an unknown key. The refused rows each have one bad line; 52 is one
// past the top of the usual H.264 crf range of 0 to 51. A value with extra text after "fast" is
// refused whole and not cut down to the known word. Empty text is valid and gives the defaults.
const PresetCase kPresets[] = {
    {"preset=veryfast\ncrf=23\n", 1, "veryfast", 23, 192000},
    {"# comment\n\n  crf = 18 \r\naudio_bitrate=128000\nfuture_key=whatever\n", 1, "medium", 18, 128000},
    {"crf=52\n", 0, "medium", 20, 192000},
    {"crf=abc\n", 0, "medium", 20, 192000},
    {"just words\n", 0, "medium", 20, 192000},
    {"preset=fast;rm -rf /\n", 0, "medium", 20, 192000},
    {"container=avi\n", 0, "medium", 20, 192000},
    {"", 1, "medium", 20, 192000},
};

class PresetText : public ::testing::TestWithParam<PresetCase> {};

TEST_P(PresetText, Parses) {
  const PresetCase &c = GetParam();
  // Nothing is set here beforehand, so the parser has to fill the preset even when it returns 0;
  // the field checks below run in both cases.
  MEDIA_ExportPreset p;
  EXPECT_EQ(MEDIA_parseExportPreset(c.text, (int32_t)strlen(c.text), &p), c.ok);
  EXPECT_STREQ(p.preset, c.preset);
  EXPECT_EQ(p.crf, c.crf);
  EXPECT_EQ(p.audioBitrate, c.audioBitrate);
}

// Each row becomes a test of its own, so one failing text does not hide the others.
INSTANTIATE_TEST_SUITE_P(Presets, PresetText, ::testing::ValuesIn(kPresets));

TEST(PresetFile, TheShippedPresetLoads) {
  MEDIA_ExportPreset p;
  const std::string path = std::string(TAV_TEST_SOURCE_DIR) + "/resources/files/hd_export.rtm";
  // The checks after this read the loaded fields, so a failed load ends the test here.
  ASSERT_EQ(MEDIA_loadExportPreset(path.c_str(), &p), 1);
  EXPECT_STREQ(p.container, "mov");
  EXPECT_STREQ(p.videoCodec, "h264");
  EXPECT_STREQ(p.audioCodec, "aac");
  EXPECT_EQ(MEDIA_loadExportPreset("/nonexistent/hd_export.rtm", &p), 0);
}

} // namespace

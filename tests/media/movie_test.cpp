// Movie tracks as edit lists: after any sequence of edits the sample under a time is the one
// whose span contains it; sound tracks are placed, trimmed and mixed where they belong.
#include "media_fixtures.h"
#include "media/movie.h"

#include <vector>

using namespace mediatest;

namespace {

// Drives movie tracks through edits and compares the result with times worked out by hand. The
// edit cases are tables: each is replayed on a new video track, then probed at chosen times and
// checked segment by segment. The sound tests generate tones with ffmpeg, place them with the same
// edit calls, and measure the mixed level, the waveform bytes or the sharing of decoded samples.
// Times are in milliseconds, except that the mixer takes its position and length in frames. Tracks
// belong to their movie, while a saved edit state is disposed of separately.
enum OpKind { SPAN, DEL, EMPTY, FRAME };
struct Op {
  OpKind kind;
  int32_t a, b, c; // SPAN: t, media, d; DEL/EMPTY: t, d; FRAME: t, sample, visibleTime
};
// An expected answer: the index of the sample visible at track time t, or -1 where there is none,
// as in empty time, before 0 or from the end onwards. Spans include their start and exclude their
// end, so with a first frame of 100 ms, time 99 gives sample 0 and time 100 gives sample 1.
struct Probe {
  int32_t t;
  int sample;
};
// One row of the table. The ops run in order on an empty track, so each op's times refer to the
// track as the earlier ops left it. The name also becomes part of the test's name, so names must
// still differ once their punctuation and spaces have become underscores.
struct EditCase {
  const char *name;
  int samples; // samples of 1000 ms media each, sample i at media time i * 1000
  std::vector<Op> ops;
  int32_t duration;
  std::vector<Probe> probes;
};

// A frame added the way the project adds one: the whole 1000 ms sample, then the part
// beyond its visible time cut off.
const EditCase kEditCases[] = {
    {"four frames 100 200 300 400", 4,
     {{FRAME, 0, 0, 100}, {FRAME, 100, 1, 200}, {FRAME, 300, 2, 300}, {FRAME, 600, 3, 400}},
     1000,
     {{0, 0}, {99, 0}, {100, 1}, {299, 1}, {300, 2}, {599, 2}, {600, 3}, {999, 3}, {1000, -1},
      {-5, -1}}},
    {"frame inserted in the middle", 5,
     {{FRAME, 0, 0, 100}, {FRAME, 100, 1, 200}, {FRAME, 300, 2, 300}, {FRAME, 600, 3, 400},
      {FRAME, 300, 4, 50}},
     1050,
     {{299, 1}, {300, 4}, {349, 4}, {350, 2}, {649, 2}, {650, 3}, {1049, 3}, {1050, -1}}},
    {"re-laid in reverse order", 3,
     {{FRAME, 0, 0, 100}, {FRAME, 100, 1, 100}, {FRAME, 200, 2, 100},
      {DEL, 0, 100, 0}, {SPAN, 0, 2000, 100},
      {DEL, 100, 100, 0}, {SPAN, 100, 1000, 100},
      {DEL, 200, 100, 0}, {SPAN, 200, 0, 100}},
     300,
     {{0, 2}, {99, 2}, {100, 1}, {199, 1}, {200, 0}, {299, 0}}},
    {"delete across a boundary", 3,
     {{FRAME, 0, 0, 100}, {FRAME, 100, 1, 100}, {FRAME, 200, 2, 100}, {DEL, 50, 100, 0}},
     200,
     {{0, 0}, {49, 0}, {50, 1}, {99, 1}, {100, 2}, {199, 2}, {200, -1}}},
    {"empty time inside and in front", 2,
     {{FRAME, 0, 0, 100}, {FRAME, 100, 1, 100}, {EMPTY, 100, 50, 0}, {EMPTY, 0, 30, 0}},
     280,
     {{0, -1}, {29, -1}, {30, 0}, {129, 0}, {130, -1}, {179, -1}, {180, 1}, {279, 1}}},
    {"insert past the end leaves a gap", 1,
     {{SPAN, 500, 0, 100}},
     600,
     {{0, -1}, {499, -1}, {500, 0}, {599, 0}, {600, -1}}},
    {"delete past the end is cut at the end", 1,
     {{FRAME, 0, 0, 100}, {DEL, 50, 1000, 0}, {DEL, 400, 10, 0}},
     50,
     {{49, 0}, {50, -1}}},
    {"a span over two samples", 2,
     {{SPAN, 0, 500, 1000}},
     1000,
     {{0, 0}, {499, 0}, {500, 1}, {999, 1}}},
};

class EditSequence : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditSequence, SampleUnderEachTime) {
  const EditCase &c = GetParam();
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 64, 48);
  ASSERT_NE(v, nullptr);
  const MEDIA_SampleDescription desc = jpegDescription(64, 48);
  for (int i = 0; i < c.samples; ++i) {
    std::vector<uint8_t> j = solidJpeg(64, 48, {(uint8_t)(i * 40), 0, 0});
    // The return value is the media time where the sample begins. Samples are laid end to end, so
    // sample 2 starts at 2000; the ops depend on this to address a sample by media time.
    ASSERT_EQ(TAVMovieTrack_addSample(v, j.data(), j.size(), &desc, 1000), i * 1000);
  }
  for (const Op &op : c.ops) {
    switch (op.kind) {
    // A span is addressed by media time, not by sample, so it may cross samples: 1000 ms from
    // media time 500 shows sample 0 for 500 ms and then sample 1 for 500 ms.
    case SPAN: ASSERT_EQ(TAVMovieTrack_insertMediaSpan(v, op.a, op.b, op.c), 1); break;
    // Deleting closes the gap, so later spans move earlier. A range that runs past the end is cut
    // there and still returns 1: on a 100 ms track, deleting 1000 ms at 50 leaves 50 ms, and a
    // further delete at 400 changes nothing.
    case DEL: ASSERT_EQ(TAVMovieTrack_deleteSegment(v, op.a, op.b), 1); break;
    case EMPTY: ASSERT_EQ(TAVMovieTrack_insertEmptyTime(v, op.a, op.b), 1); break;
    case FRAME:
      // Inserting pushes whatever follows to the right by the full 1000 ms, and the delete below
      // takes back all but the visible time. For a 50 ms frame put in at 300, later spans move by
      // 1000 and return by 950, so the span that began at 300 now begins at 350.
      ASSERT_EQ(TAVMovieTrack_insertMediaSpan(v, op.a, op.b * 1000, 1000), 1);
      if (op.c < 1000) {
        ASSERT_EQ(TAVMovieTrack_deleteSegment(v, op.a, 1000 - op.c), 1);
      }
      break;
    }
  }
  EXPECT_EQ(TAVMovieTrack_duration(v), c.duration);
  EXPECT_EQ(TAVMovie_duration(movie), c.duration);
  for (const Probe &p : c.probes) {
    SCOPED_TRACE("t = " + std::to_string(p.t));
    EXPECT_EQ(TAVMovieTrack_sampleAtTime(v, p.t), p.sample);
  }
  // The segments tile the track with no gap and no overlap.
  int32_t at = 0;
  for (int i = 0; i < TAVMovieTrack_segmentCount(v); ++i) {
    MEDIA_Segment s;
    ASSERT_EQ(TAVMovieTrack_segmentAt(v, i, &s), 1);
    // Empty time has to be a segment of its own for this to hold. A span inserted at 500 on an
    // empty track gives segments starting at 0 and 500; without the first, the list would begin at
    // 500 and fail here.
    EXPECT_EQ(s.trackTime, at);
    EXPECT_GT(s.duration, 0);
    at += s.duration;
  }
  EXPECT_EQ(at, c.duration);
  TAVMovie_destroy(movie);
}

INSTANTIATE_TEST_SUITE_P(Edits, EditSequence, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<EditCase> &i) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "a span over two samples" becomes
                           // "a_span_over_two_samples".
                           std::string n = i.param.name;
                           for (char &ch : n)
                             if (!isalnum((unsigned char)ch)) ch = '_';
                           return n;
                         });

TEST(MovieEdits, BadArgumentsAreRefused) {
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 64, 48);
  const MEDIA_SampleDescription desc = jpegDescription(64, 48);
  std::vector<uint8_t> j = solidJpeg(64, 48, {1, 2, 3});
  // Adding a sample reports refusal as -1, because 0 is a valid media time for the first sample.
  // The edit calls below return 0 for refusal and 1 for success.
  EXPECT_EQ(TAVMovieTrack_addSample(v, j.data(), 0, &desc, 1000), -1);
  EXPECT_EQ(TAVMovieTrack_addSample(v, j.data(), j.size(), &desc, 0), -1);
  EXPECT_EQ(TAVMovieTrack_insertMediaSpan(v, -1, 0, 100), 0);
  EXPECT_EQ(TAVMovieTrack_insertMediaSpan(v, 0, -3, 100), 0);
  EXPECT_EQ(TAVMovieTrack_insertEmptyTime(v, 0, 0), 0);
  EXPECT_EQ(TAVMovieTrack_deleteSegment(v, -1, 10), 0);
  EXPECT_EQ(TAVMovieTrack_duration(v), 0);
  EXPECT_EQ(TAVMovie_newVideoTrack(movie, 0, 48), nullptr);
  TAVMovie_destroy(movie);
}

TEST(MovieEdits, EditStateRestoresTheSavedList) {
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 64, 48);
  const MEDIA_SampleDescription desc = jpegDescription(64, 48);
  std::vector<uint8_t> j = solidJpeg(64, 48, {9, 9, 9});
  for (int i = 0; i < 3; ++i) TAVMovieTrack_addSample(v, j.data(), j.size(), &desc, 1000);
  TAVMovieTrack_insertMediaSpan(v, 0, 0, 100);
  TAVMovieTrack_insertMediaSpan(v, 100, 1000, 100);
  // The state saved here is 200 ms long: sample 0 for 100 ms, then sample 1 for 100 ms.
  TAVEditState *saved = TAVMovieTrack_saveEditState(v);
  ASSERT_NE(saved, nullptr);
  TAVMovieTrack_deleteSegment(v, 0, 50);
  TAVMovieTrack_insertEmptyTime(v, 10, 500);
  TAVMovieTrack_insertMediaSpan(v, 0, 2000, 300);
  // Shows that the edits really changed the track before it is restored; time 0 showed sample 0
  // when the state was saved.
  EXPECT_EQ(TAVMovieTrack_sampleAtTime(v, 0), 2);
  // The second round shows that restoring does not use up the saved state, and that edits made
  // after a restore do not reach into it: the delete at the end of round one empties the track,
  // yet the same 200 ms must come back.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(TAVMovieTrack_restoreEditState(v, saved), 1);
    EXPECT_EQ(TAVMovieTrack_duration(v), 200);
    EXPECT_EQ(TAVMovieTrack_sampleAtTime(v, 0), 0);
    EXPECT_EQ(TAVMovieTrack_sampleAtTime(v, 150), 1);
    TAVMovieTrack_deleteSegment(v, 0, 200);
  }
  EXPECT_EQ(TAVMovieTrack_restoreEditState(v, nullptr), 0);
  TAVEditState_dispose(saved);
  TAVMovie_destroy(movie);
}

TEST(MovieTracks, FindAndDispose) {
  daxtest::TempDir dir;
  ASSERT_TRUE(tone(dir.file("a.wav"), 440, 0.5));
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 64, 48);
  TAVMovieTrack *s = TAVMovie_newSoundTrack(movie, dir.file("a.wav").c_str(), 256);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(TAVMovieTrack_id(v), 0u);
  EXPECT_NE(TAVMovieTrack_id(v), TAVMovieTrack_id(s));
  EXPECT_EQ(TAVMovie_findTrack(movie, TAVMovieTrack_id(s)), s);
  EXPECT_EQ(TAVMovie_findTrack(movie, 999), nullptr);
  EXPECT_EQ(TAVMovie_videoTrack(movie), v);
  EXPECT_EQ(TAVMovieTrack_kind(s), MEDIA_TRACK_SOUND);
  // The id is copied first because the track pointer must not be used once the track is disposed
  // of.
  const uint32_t sid = TAVMovieTrack_id(s);
  TAVMovie_disposeTrack(movie, s);
  EXPECT_EQ(TAVMovie_findTrack(movie, sid), nullptr);
  EXPECT_EQ(TAVMovie_trackCount(movie), 1);
  // A new track never reuses the id of a disposed one.
  TAVMovieTrack *s2 = TAVMovie_newSoundTrack(movie, dir.file("a.wav").c_str(), 256);
  ASSERT_NE(s2, nullptr);
  EXPECT_NE(TAVMovieTrack_id(s2), sid);
  EXPECT_EQ(TAVMovie_newSoundTrack(movie, dir.file("missing.wav").c_str(), 256), nullptr);
  TAVMovie_destroy(movie);
}

// The sound engine's placement: back to the untrimmed edit state, cut the tail, cut the
// head, then push the rest to its start time.
void place(TAVMovieTrack *t, const TAVEditState *s, int32_t front, int32_t dur, int32_t back,
           int32_t start) {
  // Starting from the saved state makes placement repeatable; otherwise each call would trim and
  // shift what the previous one left.
  ASSERT_EQ(TAVMovieTrack_restoreEditState(t, s), 1);
  // The tail goes before the head because front + dur is a position in the untrimmed sound. With
  // front 300, dur 1000 and back 700, this removes 1300 to 2000; had the head gone first, the tail
  // would begin at 1000 instead.
  if (back > 0) {
    ASSERT_EQ(TAVMovieTrack_deleteSegment(t, front + dur, back), 1);
  }
  if (front > 0) {
    ASSERT_EQ(TAVMovieTrack_deleteSegment(t, 0, front), 1);
  }
  if (start > 0) {
    ASSERT_EQ(TAVMovieTrack_insertEmptyTime(t, 0, start), 1);
  }
}

TEST(MovieSound, PlacementIsIdempotentAndLandsAtItsStart) {
  daxtest::TempDir dir;
  ASSERT_TRUE(tone(dir.file("a.wav"), 440, 2.0));
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *t = TAVMovie_newSoundTrack(movie, dir.file("a.wav").c_str(), 256);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TAVMovieTrack_mediaDuration(t), 2000);
  EXPECT_EQ(TAVMovieTrack_duration(t), 2000);
  TAVEditState *s = TAVMovieTrack_saveEditState(t);
  struct Row {
    int32_t front, dur, back, start;
    // Media time -1 means that no sound lies under that track time. In the last row, track time
    // 2000 is the first audible moment and maps to media time 300, just after the trimmed head.
    std::vector<std::pair<int32_t, int32_t>> probes; // track time -> media time
    int32_t duration;
  } rows[] = {
      {0, 2000, 0, 0, {{0, 0}, {1999, 1999}, {2000, -1}}, 2000},
      {0, 2000, 0, 2000, {{1999, -1}, {2000, 0}, {3999, 1999}}, 4000},
      {300, 1000, 700, 2000, {{1999, -1}, {2000, 300}, {2999, 1299}, {3000, -1}}, 3000},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE("front " + std::to_string(r.front) + " start " + std::to_string(r.start));
    for (int twice = 0; twice < 2; ++twice) {
      place(t, s, r.front, r.dur, r.back, r.start);
      EXPECT_EQ(TAVMovieTrack_duration(t), r.duration);
      for (auto &p : r.probes) EXPECT_EQ(TAVMovieTrack_mediaTimeAt(t, p.first), p.second);
    }
  }
  TAVEditState_dispose(s);
  TAVMovie_destroy(movie);
}

TEST(MovieSound, MixFollowsPlaceAndVolumes) {
  daxtest::TempDir dir;
  ASSERT_TRUE(tone(dir.file("a.wav"), 1000, 1.0));
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *t = TAVMovie_newSoundTrack(movie, dir.file("a.wav").c_str(), 256);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(TAVMovieTrack_insertEmptyTime(t, 0, 500), 1);
  const int n = MEDIA_MIX_RATE / 10; // 100 ms
  std::vector<float> buf((size_t)n * 2), left((size_t)n);
  // Returns the loudness of the 100 ms of mix that start at the given time. The position is passed
  // in frames, 48 to the millisecond, and the buffer interleaves two channels, so every second
  // value is the left one.
  auto level = [&](int32_t ms) {
    TAVMovie_mixAudio(movie, (int64_t)ms * 48, buf.data(), n);
    for (int i = 0; i < n; ++i) left[(size_t)i] = buf[(size_t)i * 2];
    return rms(left.data(), left.size());
  };
  EXPECT_LT(level(0), 1e-6);
  // The tone occupies 500 to 1500. This window ends at 490, just short of it, and the one at 1500
  // begins exactly where the tone has stopped, so both must be silent.
  EXPECT_LT(level(390), 1e-6);
  const double full = level(700);
  EXPECT_GT(full, 0.05); // lavfi's sine is at 1/8 of full scale: rms 0.088
  EXPECT_LT(level(1500), 1e-6);
  TAVMovieTrack_setVolume(t, 128);
  // 256 is full volume, so 128 halves the level. Track and movie volumes multiply, which is why
  // the next check expects a quarter. Dividing by the full level keeps the checks independent of
  // how loud ffmpeg's tone is.
  EXPECT_NEAR(level(700) / full, 0.5, 0.01);
  TAVMovie_setVolume(movie, 128);
  EXPECT_NEAR(level(700) / full, 0.25, 0.01);
  TAVMovieTrack_setEnabled(t, 0);
  EXPECT_LT(level(700), 1e-6);
  TAVMovie_destroy(movie);
}

TEST(MovieSound, WaveformIsUnsignedWithSilenceAt128) {
  daxtest::TempDir dir;
  ASSERT_TRUE(ffmpeg("-f lavfi -i anullsrc=r=22050:cl=mono -t 1 '" + dir.file("quiet.wav") + "'"));
  ASSERT_TRUE(tone(dir.file("tone.wav"), 300, 1.0, 22050, 1));
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *q = TAVMovie_newSoundTrack(movie, dir.file("quiet.wav").c_str(), 256);
  TAVMovieTrack *s = TAVMovie_newSoundTrack(movie, dir.file("tone.wav").c_str(), 256);
  ASSERT_NE(q, nullptr);
  ASSERT_NE(s, nullptr);
  int32_t len = 0, rate = 0;
  const uint8_t *w = TAVMovieTrack_waveform(q, &len, &rate);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(rate, 22050);
  EXPECT_EQ(len, 22050);
  int off = 0;
  // Counts the bytes that differ from 128, so digital silence must be exact, with no tolerance.
  for (int i = 0; i < len; ++i) off += w[i] != 128;
  EXPECT_EQ(off, 0);
  w = TAVMovieTrack_waveform(s, &len, &rate);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(rate, 22050);
  EXPECT_EQ(len, 22050);
  int lo = 255, hi = 0;
  double mean = 0;
  for (int i = 0; i < len; ++i) {
    lo = std::min<int>(lo, w[i]);
    hi = std::max<int>(hi, w[i]);
    mean += w[i];
  }
  mean /= len;
  // 1/8 of full scale is 16 steps either side of 128.
  EXPECT_NEAR(hi, 144, 1);
  EXPECT_NEAR(lo, 112, 1);
  // One second at 300 Hz holds whole cycles, so the tone averages out to the silence value; a
  // shifted midpoint would show up here.
  EXPECT_NEAR(mean, 128.0, 0.5);
  // The PCM kept for mixing is at the mixer's rate whatever the source's.
  int64_t frames = 0;
  EXPECT_NE(TAVMovieTrack_pcm(s, &frames), nullptr);
  // One second at 48000 frames per second, give or take 1 ms, although the source file has 22050.
  EXPECT_NEAR((double)frames, 48000.0, 48.0);
  TAVMovie_destroy(movie);
}

} // namespace

// A sound file is decoded once however many tracks use it: their samples are one copy. A file
// rewritten since is decoded afresh, and disposing of every track lets its samples go.
TEST(MovieSound, OneDecodePerFile) {
  daxtest::TempDir dir;
  ASSERT_TRUE(tone(dir.file("a.wav"), 440, 1.0));
  ASSERT_TRUE(tone(dir.file("b.wav"), 440, 1.0));
  TAVMovie *movie = TAVMovie_create();
  std::vector<TAVMovieTrack *> tracks;
  for (int i = 0; i < 50; ++i) tracks.push_back(TAVMovie_newSoundTrack(movie, dir.file("a.wav").c_str(), 256));
  int64_t frames = 0;
  const int16_t *first = TAVMovieTrack_pcm(tracks[0], &frames);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(TAVMovieTrack_mediaDuration(tracks[0]), 1000);
  for (TAVMovieTrack *t : tracks) {
    ASSERT_NE(t, nullptr);
    int64_t n = 0;
    // Comparing addresses rather than contents is what proves sharing: separate decodes of one
    // file would hold equal samples at different addresses.
    EXPECT_EQ(TAVMovieTrack_pcm(t, &n), first);
    EXPECT_EQ(n, frames);
    int32_t la = 0, lb = 0, ra = 0, rb = 0;
    EXPECT_EQ(TAVMovieTrack_waveform(t, &la, &ra), TAVMovieTrack_waveform(tracks[0], &lb, &rb));
  }
  // Another file with the same sound is its own decode.
  TAVMovieTrack *other = TAVMovie_newSoundTrack(movie, dir.file("b.wav").c_str(), 256);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(TAVMovieTrack_pcm(other, nullptr), first);
  // Rewritten (two seconds now): the next track hears the new file.
  ASSERT_TRUE(tone(dir.file("a.wav"), 440, 2.0));
  // The path is the same as before, so the path alone cannot decide whether a decode is reused.
  // The earlier tracks are still alive and keep the one-second sound they were created with, while
  // this one gets two seconds.
  TAVMovieTrack *fresh = TAVMovie_newSoundTrack(movie, dir.file("a.wav").c_str(), 256);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(TAVMovieTrack_mediaDuration(fresh), 2000);
  EXPECT_EQ(TAVMovieTrack_mediaDuration(tracks[0]), 1000);
  TAVMovie_destroy(movie);
}

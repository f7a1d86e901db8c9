// The playhead, stepping, playing, the info area and the frame rate on a real project.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numeric>
#include <set>
#include <string>
#include <thread>

#include "document/screens.h"
#include "media/player.h"
#include "support/fake_audio_device.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"
#include "timeline_fixture.h"

namespace tltest {
namespace {

using PlaybackTest = TimelineTest;

// Durations before and after a change of rate, with `to` as the rate asked for, which may lie
// outside the allowed range.
struct RateCase {
  float from, to;
  std::vector<int> before, after;
};

// A frame keeps its number of periods. At 10 fps a 200 ms frame lasts two, so at 20 fps it becomes
// 2 * 50 = 100. A request for 40 is held at 30, giving 33 ms, and 0.2 is held at 1, giving 1000.
TEST_F(PlaybackTest, ChangingTheRateRetimesEveryFrame) {
  static const RateCase cases[] = {
      {10, 12.5f, std::vector<int>(12, 100), std::vector<int>(12, 80)},
      {10, 40, std::vector<int>(12, 100), std::vector<int>(12, 33)},   // limited to 30 fps
      {10, 0.2f, std::vector<int>(3, 100), std::vector<int>(3, 1000)},  // limited to 1 fps
      {10, 20, {100, 200, 100}, {50, 100, 50}},                         // the doubled frame stays doubled
  };
  for (const RateCase &c : cases) {
    SCOPED_TRACE(c.to);
    makeProject(c.before);
    proj->firstClip->framerate = c.from;
    updateFramerate(doc, c.to);
    EXPECT_EQ(durations(), c.after);
    // Repeats the limits of 1 and 30 fps, since both the clip and the control must hold the
    // limited rate and not the one asked for. The control's position is that rate as a part of 30.
    float expectedRate = c.to < 1 ? 1 : c.to > 30 ? 30 : c.to;
    EXPECT_FLOAT_EQ(proj->firstClip->framerate, expectedRate);
    EXPECT_FLOAT_EQ(doc->framerateControl.position, expectedRate / 30);
    int sum = 0;
    for (int d : c.after) sum += d;
    EXPECT_EQ(trackLength(), sum);
    TearDown();
    SetUp();
  }
}

// After two changes the frames still last one, two and one periods of the 5 fps rate, 200 ms each,
// so nothing is lost on the way through 20 fps.
TEST_F(PlaybackTest, TheDoubledFrameSurvivesSeveralRateChanges) {
  makeProject({100, 200, 100});
  updateFramerate(doc, 20);
  updateFramerate(doc, 5);
  EXPECT_EQ(durations(), (std::vector<int>{200, 400, 200}));
}

// Frame index 2 is shown as 3, and its start, 200 ms, as 00.20. The total is 12 * 100 ms. The
// times read minutes, seconds and hundredths.
TEST_F(PlaybackTest, InfoAreaOnTheThirdOfTwelveFrames) {
  makeProject(12, 100);
  showFrame(2);
  char frames[64], times[64];
  TAV_infoAreaText(doc, frames, sizeof frames, times, sizeof times);
  EXPECT_STREQ(frames, "3/12 frames");
  EXPECT_STREQ(times, "00:00.20/00:01.20");
}

TEST_F(PlaybackTest, InfoAreaWithoutFrames) {
  // The type is spelled out to choose the overload that takes a list of durations.
  makeProject(std::vector<int>{});
  char frames[64], times[64];
  TAV_infoAreaText(doc, frames, sizeof frames, times, sizeof times);
  // An empty project counts 0 of 0, not frame 1 of 0.
  EXPECT_STREQ(frames, "0/0 frames");
  EXPECT_STREQ(times, "00:00.00/00:00.00");
}

TEST_F(PlaybackTest, InfoAreaPastAMinute) {
  makeProject(70, 1000);
  // Frame 65 starts at 65 * 1000 ms, which must carry over into 01:05.
  showFrame(65);
  char frames[64], times[64];
  TAV_infoAreaText(doc, frames, sizeof frames, times, sizeof times);
  EXPECT_STREQ(frames, "66/70 frames");
  EXPECT_STREQ(times, "01:05.00/01:10.00");
}

// Playback and pauses move the playhead, not the current frame: the info area counts the
// frame under the playhead, the one on screen.
TEST_F(PlaybackTest, InfoAreaCountsTheFrameUnderThePlayhead) {
  makeProject({100, 100, 200, 100, 100});
  showFrame(0);
  // The frames start at 0, 100, 200, 400 and 500. A time on a border belongs to the frame that
  // begins there, so 400 is the fourth, and times at or past the end of 600 stay on the last.
  static const struct {
    int time;
    const char *frames;
  } cases[] = {{0, "1/5 frames"},   {99, "1/5 frames"},  {100, "2/5 frames"}, {390, "3/5 frames"},
               {400, "4/5 frames"}, {599, "5/5 frames"}, {600, "5/5 frames"}, {9000, "5/5 frames"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.time);
    // Written straight into the field so that the playhead moves and the current frame does not.
    doc->timeline.currentTime = c.time;
    char frames[64], times[64];
    TAV_infoAreaText(doc, frames, sizeof frames, times, sizeof times);
    EXPECT_STREQ(frames, c.frames);
    EXPECT_EQ(doc->playback.currentFrameNumber, 0) << "the current frame keeps its meaning";
  }
}

// Runs in real time, so the checks are tied to the playhead found after each tick and not to fixed
// moments.
TEST_F(PlaybackTest, InfoAreaFollowsPlaybackPauseAndTheEnd) {
  makeProject(5, 100);
  TAVVisualContext *context = TAVVisualContext_create();
  // The movie and the document are given the same context, so the pictures the movie draws are the
  // ones the document picks up.
  TAVMovie_setVisualContext(proj->movie->movie, context);
  doc->playback.textureContext = context;
  char frames[64], times[64];
  // Plays until the given time or the end of the movie, checks the counter after each tick and
  // returns the texts seen. The 5 s deadline keeps a movie that does not advance from hanging the
  // test.
  auto play_until = [&](int until) {
    std::set<std::string> seen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (doc->playback.playing && doc->timeline.currentTime < until &&
           std::chrono::steady_clock::now() < deadline) {
      TAVDocument_playbackTick(doc);
      TAV_infoAreaText(doc, frames, sizeof frames, times, sizeof times);
      const int t = doc->timeline.currentTime;
      // With frames of 100 ms, 250 ms gives 250 / 100 + 1 = 3. At 500, the end, the formula would
      // give 6, so the last frame is kept.
      const std::string expected = std::to_string(t >= 500 ? 5 : t / 100 + 1) + "/5 frames";
      EXPECT_EQ(frames, expected) << "at " << t << " ms";
      seen.insert(frames);
      // About thirty polls per frame, enough to see the counter move through the frames.
      std::this_thread::sleep_for(std::chrono::microseconds(3300));
    }
    return seen;
  };
  TAVDocument_playPause(doc);
  ASSERT_EQ(doc->playback.playing, 1);
  std::set<std::string> seen = play_until(250);
  TAVDocument_playPause(doc);  // pause
  ASSERT_EQ(doc->playback.playing, 0);
  EXPECT_GE(seen.size(), 2u) << "the counter moved while playing";
  const int paused = doc->timeline.currentTime;
  // Fails if the loop above ran into its deadline or playback broke off early, since the checks
  // that follow need a pause past 250 ms.
  ASSERT_GE(paused, 250);
  TAV_infoAreaText(doc, frames, sizeof frames, times, sizeof times);
  // On a slow machine the movie may already have reached its end here, where this formula no
  // longer holds.
  if (paused < 500) {
    EXPECT_EQ(frames, std::to_string(paused / 100 + 1) + "/5 frames");
  }
  TAVDocument_playPause(doc);  // on to the end
  // A time far beyond the movie's end, so the loop ends when playback stops by itself.
  play_until(1 << 30);
  EXPECT_EQ(doc->playback.playing, 0);
  EXPECT_EQ(doc->timeline.currentTime, 500);
  TAV_infoAreaText(doc, frames, sizeof frames, times, sizeof times);
  EXPECT_STREQ(frames, "5/5 frames");
  EXPECT_STREQ(times, "00:00.50/00:00.50");
  // The document must let go of the context before it is destroyed.
  doc->playback.textureContext = nullptr;
  TAVVisualContext_destroy(context);
}

TEST_F(PlaybackTest, SteppingStopsAtBothEndsAndSelects) {
  makeProject(4, 100);
  // Six steps on four frames, more than there are, so the extra ones must stay on frame 3. The
  // playhead goes to that frame's start, 300 ms.
  for (int i = 0; i < 6; ++i) nextFrame(doc);
  EXPECT_EQ(doc->playback.currentFrameNumber, 3);
  EXPECT_EQ(doc->timeline.selectionStart, 3);
  EXPECT_EQ(doc->timeline.selectionRange, 1);
  EXPECT_EQ(doc->timeline.currentTime, 300);
  for (int i = 0; i < 6; ++i) prevFrame(doc);
  EXPECT_EQ(doc->playback.currentFrameNumber, 0);
  EXPECT_EQ(doc->timeline.currentTime, 0);
}

// Stepping from frame 1 lands on frame 2, the first of a group of three, and the selection takes
// in frames 2 to 4, 3 * 100 ms.
TEST_F(PlaybackTest, SteppingIntoAGroupSelectsTheGroup) {
  makeProject(5, 100);
  group(2, 3);
  showFrame(1);
  nextFrame(doc);
  EXPECT_EQ(doc->timeline.selectionStart, 2);
  EXPECT_EQ(doc->timeline.selectionRange, 3);
  EXPECT_EQ(doc->timeline.selectionDuration, 300);
}

TEST_F(PlaybackTest, SteppingScrollsTheStripToKeepTheFrameInView) {
  makeProject(20, 100);
  // The two values have to agree: a quarter of the 2000 ms project is a window of 500 ms.
  doc->timelineScale.percentVisible = 0.25f;
  doc->timeline.visibleTimeRange = 500;
  for (int i = 0; i < 6; ++i) nextFrame(doc);
  // Frame 6 ends at 700: the window ends there.
  EXPECT_EQ(doc->timeline.visibleTimeStart, 200);
  // The slider holds the window's start as a part of the whole project: 200 / 2000.
  EXPECT_FLOAT_EQ(doc->timelineSlider.position, 0.1f);
  // Puts the window to the right of the current frame. Stepping back to frame 5, which starts at
  // 500, must bring the window's start to that frame.
  doc->timeline.visibleTimeStart = 1200;
  prevFrame(doc);
  EXPECT_EQ(doc->timeline.visibleTimeStart, 500);
}

TEST_F(PlaybackTest, MovingThePlayheadOutOfViewScrolls) {
  makeProject(20, 100);
  doc->timelineScale.percentVisible = 0.25f;
  doc->timeline.visibleTimeRange = 500;
  TAVDocument_setCurrentTime(doc, 1000);
  EXPECT_EQ(doc->timeline.currentTime, 1000);
  // 1000 is outside the window of 0 to 500, so the window jumps to start at the playhead, 1000 /
  // 2000 of the way.
  EXPECT_FLOAT_EQ(doc->timelineSlider.position, 0.5f);
  EXPECT_EQ(doc->timeline.visibleTimeStart, 1000);
  TAVDocument_setCurrentTime(doc, 1990);  // limited so that the window stays inside
  // The last possible start is 2000 - 500 = 1500, or 0.75. The playhead itself is not held back,
  // and the movie stands at 1990.
  EXPECT_FLOAT_EQ(doc->timelineSlider.position, 0.75f);
  EXPECT_EQ(TAVMovie_time(proj->movie->movie), 1990);
}

TEST_F(PlaybackTest, PlayingFromInsideTheLastFrameStartsAgainAtFrameZero) {
  makeProject(5, 100);
  showFrame(4);
  // 450 is inside the last frame, 400 to 500, and not yet at the end. Play starts over from there
  // all the same.
  TAVDocument_setCurrentTime(doc, 450);
  TAVDocument_playPause(doc);
  EXPECT_EQ(doc->playback.playing, 1);
  EXPECT_EQ(doc->playback.currentFrameNumber, 0);
  EXPECT_EQ(doc->timeline.currentTime, 0);
  // Starting playback asks the shell once for the timer that drives the ticks.
  EXPECT_EQ(doctest::countRequests(TAV_REQUEST_PLAYBACK_TIMER), 1);
  TAVDocument_playPause(doc);
  EXPECT_EQ(doc->playback.playing, 0);
  EXPECT_FALSE(TAVMovie_isPlaying(proj->movie->movie));
}

TEST_F(PlaybackTest, PlayingFromTheMiddleContinuesFromTheMovieTime) {
  makeProject(5, 100);
  showFrame(2);
  TAVDocument_setCurrentTime(doc, 250);
  TAVDocument_playPause(doc);
  EXPECT_EQ(doc->playback.currentFrameNumber, 2);
  // The movie may have moved on a little since it was started, so its time is at least 250 and not
  // exactly that.
  EXPECT_GE(TAVMovie_time(proj->movie->movie), 250);
  // Ends playback before the fixture takes the document down.
  TAVDocument_stopPlayback(doc);
}

TEST_F(PlaybackTest, ThePlayheadFollowsTheMovieAndStopsAtTheEnd) {
  makeProject(4, 100);
  TAVVisualContext *context = TAVVisualContext_create();
  TAVMovie_setVisualContext(proj->movie->movie, context);
  doc->playback.textureContext = context;
  TAVDocument_playPause(doc);
  ASSERT_EQ(doc->playback.playing, 1);
  // Starting at -1 makes the first playhead position count as a move.
  int last = -1, moves = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (doc->playback.playing && std::chrono::steady_clock::now() < deadline) {
    TAVDocument_playbackTick(doc);
    if (doc->timeline.currentTime != last) {
      // The playhead may stand still between ticks but must not go back.
      EXPECT_GE(doc->timeline.currentTime, last);
      last = doc->timeline.currentTime;
      ++moves;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(3300));
  }
  EXPECT_EQ(doc->playback.playing, 0);
  EXPECT_GT(moves, 3);
  EXPECT_EQ(doc->timeline.currentTime, 400);
  // A texture other than 0 shows that at least one picture of the movie arrived.
  EXPECT_NE(doc->playback.playTexture, 0u);
  doc->playback.textureContext = nullptr;
  TAVVisualContext_destroy(context);
}

TEST_F(PlaybackTest, TypingARateIntoTheFieldRetimesOnReturn) {
  makeProject(6, 100);
  // The field is built without a parent, so the test has to destroy it itself, and keys are sent
  // straight to it.
  TAVView *field = TAVView_build(nullptr, FramerateDisplayCallback, TAVRect_create(13, 165, 44, 25), 0);
  TAVView_Awake(field, doc);
  RequestKeyFocus(doc, field);
  // Four characters, one short of committing by themselves, so the frames wait for the return key.
  // 12.5 fps then gives 1000 / 12.5 = 80 ms.
  for (char c : std::string("12.5")) TAVView_keyDown(field, 0, (uint8_t)c, doc);
  EXPECT_STREQ(doc->framerateControl.rateString, "12.5");
  TAVView_keyDown(field, 0, 'x', doc);  // ignored
  EXPECT_STREQ(doc->framerateControl.rateString, "12.5");
  TAVView_keyDown(field, 0, '\r', doc);
  EXPECT_EQ(durations(), std::vector<int>(6, 80));
  EXPECT_FLOAT_EQ(proj->firstClip->framerate, 12.5f);
  // The field has to give the focus back on commit, also because it is destroyed on the next line.
  EXPECT_NE(doc->keyFocusView, field);
  TAVView_destroy(field);
}

TEST_F(PlaybackTest, BackspaceAndAFifthCharacterInTheField) {
  makeProject(3, 100);
  TAVView *field = TAVView_build(nullptr, FramerateDisplayCallback, TAVRect_create(13, 165, 44, 25), 0);
  RequestKeyFocus(doc, field);
  for (char c : std::string("15")) TAVView_keyDown(field, 0, (uint8_t)c, doc);
  // 127 is backspace and takes the 5 off "15".
  TAVView_keyDown(field, 0, 127, doc);
  EXPECT_STREQ(doc->framerateControl.rateString, "1");
  // The "1" left in the field counts, so the text reaches five characters at "12.50" and commits
  // at 12.5 fps, 80 ms a frame.
  for (char c : std::string("2.500")) TAVView_keyDown(field, 0, (uint8_t)c, doc);
  // "12.50" is five characters: committed by itself, the last '0' is not part of it.
  EXPECT_NE(doc->keyFocusView, field);
  EXPECT_EQ(durations(), std::vector<int>(3, 80));
  TAVView_destroy(field);
}

TEST_F(PlaybackTest, TheSliderSetsRatesInTenths) {
  makeProject(3, 100);
  TAVView *slider = TAVView_build(nullptr, FramerateSliderCallback, TAVRect_create(0, 0, 166, 16), 0);
  TAVView *root = TAVView_build(nullptr, StandardViewCallback, TAVRect_create(0, 0, 800, 600), 0);
  TAVView_addSubview(root, slider);
  // Mouse events enter at the root and are passed down, so the slider needs a screen around it
  // that the document takes as the one shown.
  doc->rootView = root;
  // The rate follows 30 * x / 160: x = 80 gives 15 fps, and a frame of 1000 / 15 is cut to 66 ms.
  TAVView_mouseDown(root, 80, 8, 0, doc);  // half way: 15 fps
  EXPECT_FLOAT_EQ(proj->firstClip->framerate, 15.0f);
  EXPECT_EQ(durations(), std::vector<int>(3, 66));
  TAVView_mouseDrag(root, 1, 8, 0, doc);   // 0.1875 fps asks for the minimum
  EXPECT_FLOAT_EQ(proj->firstClip->framerate, 1.0f);
  EXPECT_EQ(proj->modified, 1);
  TAVView_mouseUp(root, 1, 8, 0, doc);
  // Unhooked before the views go, so the document keeps no pointer to them. The slider belongs to
  // root and is not destroyed separately.
  doc->rootView = nullptr;
  TAVView_destroy(root);
}

TEST_F(PlaybackTest, TheDeleteButtonAsksFirstAndOnlyWithSomethingToDelete) {
  makeProject(3, 100);
  TAVView *root = TAVView_build(nullptr, StandardViewCallback, TAVRect_create(0, 0, 800, 600), 0);
  TAVView_build(root, DeleteSelectionButtonCallback, TAVRect_create(310, 222, 60, 33), 0);
  doc->rootView = root;
  doc->deleteFlag = 1;
  // One frame is enough for the button to ask, unlike the Delete key on the manager tab, which
  // removes a single frame without a question.
  select(1, 1);
  doctest::gRequests.clear();
  TAVView_mouseDown(root, 330, 240, 0, doc);
  TAVView_mouseUp(root, 330, 240, 0, doc);
  EXPECT_EQ(doctest::countRequests(TAV_REQUEST_DELETE_WARNING), 1);
  EXPECT_EQ(order().size(), 3u);  // the shell deletes after its question, not the button
  select(0, 0);
  TAVView_mouseDown(root, 330, 240, 0, doc);
  TAVView_mouseUp(root, 330, 240, 0, doc);
  // Still 1: the second click, with nothing selected, sent no further request.
  EXPECT_EQ(doctest::countRequests(TAV_REQUEST_DELETE_WARNING), 1);
  doc->rootView = nullptr;
  TAVView_destroy(root);
}

TEST_F(PlaybackTest, FirstAndLastButtonsMoveTheWindowToTheEnds) {
  makeProject(20, 100);
  // The last three frames form a group, so going to frame 19 must select from 17 on while the
  // current frame is 19 itself.
  group(17, 3);
  doc->timelineScale.percentVisible = 0.25f;
  doc->timeline.visibleTimeRange = 500;
  TAVView *root = TAVView_build(nullptr, StandardViewCallback, TAVRect_create(0, 0, 800, 600), 0);
  TAVView_build(root, FirstFrameCallback, TAVRect_create(123, 222, 37, 36), 0);
  TAVView_build(root, LastFrameCallback, TAVRect_create(236, 222, 37, 36), 0);
  doc->rootView = root;
  TAVView_mouseDown(root, 250, 240, 0, doc);
  TAVView_mouseUp(root, 250, 240, 0, doc);
  EXPECT_EQ(doc->playback.currentFrameNumber, 19);
  EXPECT_EQ(doc->timeline.selectionStart, 17);  // the last frame's group
  EXPECT_EQ(doc->timeline.selectionRange, 3);
  // The window of 500 ms ends with the project: 2000 - 500 = 1500, which is 0.75 on the slider.
  EXPECT_EQ(doc->timeline.visibleTimeStart, 1500);
  EXPECT_FLOAT_EQ(doc->timelineSlider.position, 0.75f);
  TAVView_mouseDown(root, 140, 240, 0, doc);
  TAVView_mouseUp(root, 140, 240, 0, doc);
  EXPECT_EQ(doc->playback.currentFrameNumber, 0);
  EXPECT_EQ(doc->timeline.currentTime, 0);
  EXPECT_EQ(doc->timeline.visibleTimeStart, 0);
  EXPECT_EQ(doc->timeline.selectionStart, 0);
  doc->rootView = nullptr;
  TAVView_destroy(root);
}

// ---- short play and looping ----

struct SpanCase {
  const char *name;
  std::vector<int> durations;
  int playhead;  // ms
  int frames;    // frames asked for
  // The span expected: both frames are included, startTime is where the first begins and endTime
  // where the last ends.
  int firstFrame, lastFrame, startTime, endTime;
};

// The span ends with the whole frame under the playhead and reaches back by the number asked for.
// With lengths 100, 200, 50, 300, 100 the frames start at 0, 100, 300, 350 and 650, so 400 lies in
// frame 3, and three frames run from 100 to 650.
const SpanCase kSpanCases[] = {
    {"six up to the last of ten", std::vector<int>(10, 100), 900, 6, 4, 9, 400, 1000},
    {"fewer frames before than asked", std::vector<int>(10, 100), 250, 6, 0, 2, 0, 300},
    {"playhead at 0", std::vector<int>(10, 100), 0, 6, 0, 0, 0, 100},
    {"one frame", std::vector<int>(10, 100), 520, 1, 5, 5, 500, 600},
    {"frames of their own lengths", {100, 200, 50, 300, 100}, 400, 3, 1, 3, 100, 650},
    {"playhead at the end of the project", std::vector<int>(10, 100), 1000, 6, 4, 9, 400, 1000},
    {"more than the project holds", std::vector<int>(10, 100), 900, 50, 0, 9, 0, 1000},
};

class ShortPlaySpanTest : public TimelineTest, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(ShortPlaySpanTest, EndsWithTheFrameUnderThePlayhead) {
  const SpanCase &c = GetParam();
  makeProject(c.durations);
  TAVDocument_setCurrentTime(doc, c.playhead);
  // Values no span can have, so a field that is left unwritten fails its check.
  TAVShortPlaySpan span = {-1, -1, -1, -1};
  ASSERT_EQ(TAV_shortPlaySpan(doc, c.frames, &span), 1);
  EXPECT_EQ(span.firstFrame, c.firstFrame);
  EXPECT_EQ(span.lastFrame, c.lastFrame);
  EXPECT_EQ(span.startTime, c.startTime);
  EXPECT_EQ(span.endTime, c.endTime);
}

INSTANTIATE_TEST_SUITE_P(Spans, ShortPlaySpanTest, ::testing::ValuesIn(kSpanCases),
                         [](const ::testing::TestParamInfo<SpanCase> &info) {
                           // googletest allows letters, digits and underscores in these names, so
                           // the spaces of the case names are replaced. The names must still
                           // differ from each other afterwards.
                           std::string name;
                           for (const char *s = info.param.name; *s; s++)
                             name += isalnum((unsigned char)*s) ? *s : '_';
                           return name;
                         });

// A project of 100 ms frames whose sound is a level that grows by one step every 100 ms, on
// a sound device the test drives: what is mixed tells which frame's time it belongs to.
class TimedSoundTest : public TimelineTest {
protected:
  // Large enough to tell the steps apart and small enough for 32 of them to fit into a 16-bit
  // sample.
  static constexpr int kStep = 1000;  // 16-bit sample value per 100 ms

  void makeTimedProject(int frames) {
    // Comes first because it makes the project whose folder and movie are used below.
    makeProject(frames, 100);
    const std::string wav = folder + "/Audio/steps.wav";
    ASSERT_TRUE(writeSteps(wav, frames));
    movie = proj->movie->movie;
    ASSERT_NE(TAVMovie_newSoundTrack(movie, wav.c_str(), MEDIA_FULL_VOLUME), nullptr);
    // The sound is exactly as long as the frames. A longer one would move the movie's end and
    // upset the period counts in the tests.
    ASSERT_EQ(TAVMovie_duration(movie), frames * 100);
    // From here on the movie runs by the periods the test pumps and not by the clock, which is why
    // the tests can expect exact times.
    TAVMovie_setAudioDevice(movie, &device.table);
  }
  // Stereo 16-bit at the mixer's rate, so the level reaches the mixer unchanged.
  static bool writeSteps(const std::string &path, int steps) {
    const int perStep = MEDIA_MIX_RATE / 10;
    std::vector<int16_t> pcm((size_t)steps * perStep * 2);
    // i / 2 is the sample pair and perStep the pairs in 100 ms. The + 1 gives the first step a
    // level of 1000, so that it differs from silence.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = (int16_t)((i / 2 / perStep + 1) * kStep);
    auto le32 = [](std::string &out, uint32_t v) { for (int k = 0; k < 4; ++k) out += char((v >> (8 * k)) & 255); };
    auto le16 = [](std::string &out, uint16_t v) { out += char(v & 255); out += char(v >> 8); };
    const uint32_t bytes = (uint32_t)(pcm.size() * 2);
    std::string out = "RIFF";
    // The size field covers what follows it: 4 bytes of "WAVE", 24 of the format chunk and 8 of
    // the data header make 36, plus the samples.
    le32(out, 36 + bytes);
    out += "WAVEfmt ";
    // A format chunk of 16 bytes: plain PCM, two channels, the rate, bytes per second, 4 bytes per
    // sample pair and 16 bits per sample.
    le32(out, 16);
    le16(out, 1);
    le16(out, 2);
    le32(out, MEDIA_MIX_RATE);
    le32(out, MEDIA_MIX_RATE * 4);
    le16(out, 4);
    le16(out, 16);
    out += "data";
    le32(out, bytes);
    // The samples are copied as they lie in memory, which matches the file's byte order on
    // little-endian machines.
    out.append((const char *)pcm.data(), bytes);
    return daxtest::writeFile(path, out);
  }
  // Which 100 ms step a stretch of mixed sound comes from; -1 for silence.
  static int stepOf(const std::vector<float> &left) {
    const double mean = std::accumulate(left.begin(), left.end(), 0.0) / (double)left.size();
    return (int)std::lround(mean * 32768.0 / kStep) - 1;
  }
  // One period of 10 ms through the device, then the playback timer's poll. The movie time
  // before the period, and the step its sound came from.
  struct Period {
    int time, step;
  };
  Period runPeriod() {
    Period p;
    // Read before the pump, which moves the movie on by 10 ms. The tick comes last because it is
    // what notices the end of the movie or of a short play.
    p.time = TAVMovie_time(movie);
    p.step = stepOf(device.pump(MEDIA_MIX_RATE / 100));
    TAVDocument_playbackTick(doc);
    return p;
  }

  daxtest::FakeAudioDevice device;
  // Owned by the project; it is null until makeTimedProject has run.
  TAVMovie *movie = nullptr;
};

TEST_F(TimedSoundTest, AShortPlayPlaysItsFramesWithTheirSoundThenPutsThePlayheadBack) {
  makeTimedProject(10);
  showFrame(9);
  ASSERT_EQ(doc->timeline.currentTime, 900);
  TAVDocument_shortPlay(doc);
  ASSERT_EQ(doc->playback.playing, 1);
  EXPECT_EQ(doc->shortPlay.running, 1);
  EXPECT_EQ(TAVMovie_time(movie), 400);  // six frames: 4 to 9
  EXPECT_EQ(doctest::countRequests(TAV_REQUEST_PLAYBACK_TIMER), 1);
  // The limit of 200 periods, 2 s of sound, turns a play that does not stop into a failed check
  // instead of an endless loop.
  std::vector<Period> periods;
  while (doc->playback.playing && periods.size() < 200) periods.push_back(runPeriod());
  EXPECT_EQ(doc->playback.playing, 0);
  EXPECT_EQ(doc->shortPlay.running, 0);
  ASSERT_FALSE(periods.empty());
  EXPECT_EQ(periods.front().time, 400);
  EXPECT_EQ(periods.back().time, 990);
  // From 400 to 1000 is 600 ms, or 60 periods of 10 ms, the last of which begins at 990.
  EXPECT_EQ(periods.size(), 60u);
  for (const Period &p : periods) EXPECT_EQ(p.step, p.time / 100) << "sound out of step at " << p.time << " ms";
  // Back where it stood, and the movie with it; the next period is silent.
  EXPECT_EQ(doc->timeline.currentTime, 900);
  EXPECT_EQ(TAVMovie_time(movie), 900);
  EXPECT_FALSE(TAVMovie_isPlaying(movie));
  EXPECT_EQ(stepOf(device.pump(480)), -1);
}

TEST_F(TimedSoundTest, AShortPlayNearTheStartPlaysWhatThereIs) {
  makeTimedProject(10);
  // Playhead frame, expected start in ms and number of periods. Frame 2 has two frames before it,
  // so 0 to 300 ms is played in 30 periods. Frame 7 has enough for six, frames 2 to 7, from 200
  // on.
  struct { int frame, start, periods; } cases[] = {{0, 0, 10}, {2, 0, 30}, {7, 200, 60}};
  for (const auto &c : cases) {
    SCOPED_TRACE("playhead on frame " + std::to_string(c.frame));
    showFrame(c.frame);
    TAVDocument_shortPlay(doc);
    ASSERT_EQ(doc->playback.playing, 1);
    EXPECT_EQ(TAVMovie_time(movie), c.start);
    int count = 0;
    while (doc->playback.playing && count < 200) {
      const Period p = runPeriod();
      EXPECT_EQ(p.step, p.time / 100);
      ++count;
    }
    EXPECT_EQ(count, c.periods);
    // The playhead is back on its frame, so the next case can use the same project.
    EXPECT_EQ(doc->timeline.currentTime, c.frame * 100);
  }
}

TEST_F(TimedSoundTest, StoppedHalfWayAShortPlayLeavesThePlayheadWhereItStopped) {
  makeTimedProject(10);
  showFrame(9);
  TAVDocument_shortPlay(doc);
  // 15 periods of 10 ms from 400 lead to 550.
  for (int i = 0; i < 15; ++i) runPeriod();
  TAVDocument_playPause(doc);  // pause
  EXPECT_EQ(doc->playback.playing, 0);
  EXPECT_EQ(doc->shortPlay.running, 0);
  EXPECT_EQ(doc->timeline.currentTime, 550);
  // A normal play from there runs on to the end of the project.
  TAVDocument_playPause(doc);
  int last = 0;
  while (doc->playback.playing && last < 2000) last = runPeriod().time;
  // The end of the short play is forgotten and so is its return to 900: the playhead stays at the
  // project's end.
  EXPECT_EQ(doc->timeline.currentTime, 1000);
}

TEST_F(TimedSoundTest, AskedAgainWhileItRunsAShortPlayStartsOver) {
  makeTimedProject(10);
  showFrame(9);
  TAVDocument_shortPlay(doc);
  for (int i = 0; i < 25; ++i) runPeriod();
  // 25 periods after 400, in the middle of frame 6.
  ASSERT_EQ(TAVMovie_time(movie), 650);
  TAVDocument_shortPlay(doc);
  EXPECT_EQ(doc->playback.playing, 1);
  EXPECT_EQ(TAVMovie_time(movie), 400);
  // The place to return to is still the one from before the first short play. Taken anew from the
  // moving playhead it would be 650, and the six frames would be others too.
  EXPECT_EQ(doc->shortPlay.returnTime, 900);
  while (doc->playback.playing) runPeriod();
  EXPECT_EQ(doc->timeline.currentTime, 900);
}

TEST_F(TimedSoundTest, LoopingWrapsToTheStartWithItsSound) {
  makeTimedProject(5);
  doc->preferences.loopPlayback = 1;
  TAVDocument_playPause(doc);
  ASSERT_EQ(doc->playback.playing, 1);
  std::vector<Period> periods;
  // 130 periods are 1300 ms, which passes the end of the 500 ms movie at 500 and at 1000.
  for (int i = 0; i < 130 && doc->playback.playing; ++i) periods.push_back(runPeriod());
  EXPECT_EQ(doc->playback.playing, 1) << "looping playback stopped";
  int wraps = 0;
  for (size_t i = 1; i < periods.size(); ++i) {
    if (periods[i].time < periods[i - 1].time) {
      ++wraps;
      // The last period before a wrap starts at 490 and the next at 0, so no sound is dropped or
      // repeated at the seam.
      EXPECT_EQ(periods[i - 1].time, 490);
      EXPECT_EQ(periods[i].time, 0);
    }
    EXPECT_EQ(periods[i].step, periods[i].time / 100) << "sound out of step at " << periods[i].time << " ms";
  }
  EXPECT_EQ(wraps, 2);  // 1300 ms of a 500 ms movie
  TAVDocument_playPause(doc);
  EXPECT_EQ(doc->playback.playing, 0);
  // Switched off again, the movie stops at its end.
  doc->preferences.loopPlayback = 0;
  // Goes back to the first frame, so that the play that follows covers all 500 ms, 50 periods.
  FrameControl(doc, 1, 0);
  TAVDocument_playPause(doc);
  int count = 0;
  while (doc->playback.playing && count < 200) runPeriod(), ++count;
  EXPECT_EQ(count, 50);
  EXPECT_EQ(doc->timeline.currentTime, 500);
}

TEST_F(TimedSoundTest, AShortPlayDoesNotLoop) {
  makeTimedProject(5);
  // Looping is on and the short play covers the whole movie, the case in which it could most
  // easily be taken for a normal looping play.
  doc->preferences.loopPlayback = 1;
  showFrame(4);
  TAVDocument_shortPlay(doc);
  int count = 0;
  while (doc->playback.playing && count < 200) runPeriod(), ++count;
  EXPECT_EQ(count, 50);  // frames 0 to 4, the whole movie, once
  EXPECT_EQ(doc->timeline.currentTime, 400);
}

TEST_F(PlaybackTest, NoShortPlayWithoutFramesOrWhileRecording) {
  makeProject(std::vector<int>{});
  TAVDocument_shortPlay(doc);
  EXPECT_EQ(doc->playback.playing, 0);
  EXPECT_EQ(doctest::countRequests(TAV_REQUEST_PLAYBACK_TIMER), 0);
  TAVDocument_setCurrentTime(doc, 0);
  TAVShortPlaySpan span;
  // A return of 0 means that there is no span, and the struct is not read then.
  EXPECT_EQ(TAV_shortPlaySpan(doc, 6, &span), 0);
  TAVDocument_closeProject(doc);
  // The closed project's pointer is dropped before makeProject sets up the next one.
  proj = nullptr;
  makeProject(3, 100);
  // The flag alone stands in for a recording. It is cleared again below, both to see the short
  // play become available and to leave the document as it was.
  doc->sound_api.isRecording = true;
  EXPECT_EQ(TAV_shortPlayAvailable(doc), 0);
  TAVDocument_shortPlay(doc);
  EXPECT_EQ(doc->playback.playing, 0);
  doc->sound_api.isRecording = false;
  EXPECT_EQ(TAV_shortPlayAvailable(doc), 1);
}

// On the capture tab the camera view shows the short play's frames, and the live picture
// again once it is over; elsewhere only the viewer plays it.
TEST_F(TimedSoundTest, OnTheCaptureTabTheCameraViewShowsTheShortPlay) {
  makeTimedProject(10);
  TAVVisualContext *context = TAVVisualContext_create();
  TAVMovie_setVisualContext(movie, context);
  doc->playback.textureContext = context;
  goTo(TAV_INTERFACE_SNAPSHOT);
  showFrame(9);
  const int cx = 409 + 190, cy = 274 + 142;  // the camera view's middle
  // Marks the document as changed, draws the screen and returns the red, green and blue of that
  // one pixel.
  auto cameraPixel = [&]() {
    TAVDocument_changed(doc);
    const std::vector<uint8_t> screen = drawScreen();
    const size_t at = ((size_t)cy * 800 + cx) * 3;
    return std::vector<int>{screen[at], screen[at + 1], screen[at + 2]};
  };
  // The live picture before the short play, which must come back unchanged at the end.
  const std::vector<int> before = cameraPixel();
  TAVDocument_shortPlay(doc);
  EXPECT_EQ(TAV_shortPlayInCameraView(doc), 1);
  runPeriod();  // the first picture reaches the viewer's texture
  const std::vector<int> playing = cameraPixel();
  // Frame 4's colour (the fixture paints frame i in 20 i, 200 - 10 i, 90).
  EXPECT_NEAR(playing[0], 80, 6);
  EXPECT_NEAR(playing[1], 160, 6);
  EXPECT_NEAR(playing[2], 90, 6);
  while (doc->playback.playing) runPeriod();
  EXPECT_EQ(TAV_shortPlayInCameraView(doc), 0);
  EXPECT_EQ(cameraPixel(), before);
  // On another tab the camera view is not part of it.
  goTo(TAV_INTERFACE_AUDIO);
  // The short play runs here as well, but the camera view has no part in it.
  TAVDocument_shortPlay(doc);
  EXPECT_EQ(doc->shortPlay.running, 1);
  EXPECT_EQ(TAV_shortPlayInCameraView(doc), 0);
  // This one is cut short, so it has to be stopped before the context it draws into is destroyed.
  TAVDocument_stopPlayback(doc);
  doc->playback.textureContext = nullptr;
  TAVVisualContext_destroy(context);
}

}  // namespace
}  // namespace tltest

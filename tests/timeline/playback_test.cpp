// The playhead, stepping, playing, the info area and the frame rate on a real project.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "document/screens.h"
#include "media/player.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"
#include "timeline_fixture.h"

namespace tltest {
namespace {

using PlaybackTest = TimelineTest;

struct RateCase {
  float from, to;
  std::vector<int> before, after;
};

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

TEST_F(PlaybackTest, TheDoubledFrameSurvivesSeveralRateChanges) {
  makeProject({100, 200, 100});
  updateFramerate(doc, 20);
  updateFramerate(doc, 5);
  EXPECT_EQ(durations(), (std::vector<int>{200, 400, 200}));
}

TEST_F(PlaybackTest, InfoAreaOnTheThirdOfTwelveFrames) {
  makeProject(12, 100);
  showFrame(2);
  char frames[64], times[64];
  TAV_infoAreaText(doc, frames, sizeof frames, times, sizeof times);
  EXPECT_STREQ(frames, "3/12 frames");
  EXPECT_STREQ(times, "00:00.20/00:01.20");
}

TEST_F(PlaybackTest, InfoAreaWithoutFrames) {
  makeProject(std::vector<int>{});
  char frames[64], times[64];
  TAV_infoAreaText(doc, frames, sizeof frames, times, sizeof times);
  EXPECT_STREQ(frames, "0/0 frames");
  EXPECT_STREQ(times, "00:00.00/00:00.00");
}

TEST_F(PlaybackTest, InfoAreaPastAMinute) {
  makeProject(70, 1000);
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
  static const struct {
    int time;
    const char *frames;
  } cases[] = {{0, "1/5 frames"},   {99, "1/5 frames"},  {100, "2/5 frames"}, {390, "3/5 frames"},
               {400, "4/5 frames"}, {599, "5/5 frames"}, {600, "5/5 frames"}, {9000, "5/5 frames"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.time);
    doc->timeline.currentTime = c.time;
    char frames[64], times[64];
    TAV_infoAreaText(doc, frames, sizeof frames, times, sizeof times);
    EXPECT_STREQ(frames, c.frames);
    EXPECT_EQ(doc->playback.currentFrameNumber, 0) << "the current frame keeps its meaning";
  }
}

TEST_F(PlaybackTest, InfoAreaFollowsPlaybackPauseAndTheEnd) {
  makeProject(5, 100);
  TAVVisualContext *context = TAVVisualContext_create();
  TAVMovie_setVisualContext(proj->movie->movie, context);
  doc->playback.textureContext = context;
  char frames[64], times[64];
  auto play_until = [&](int until) {
    std::set<std::string> seen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (doc->playback.playing && doc->timeline.currentTime < until &&
           std::chrono::steady_clock::now() < deadline) {
      TAVDocument_playbackTick(doc);
      TAV_infoAreaText(doc, frames, sizeof frames, times, sizeof times);
      const int t = doc->timeline.currentTime;
      const std::string expected = std::to_string(t >= 500 ? 5 : t / 100 + 1) + "/5 frames";
      EXPECT_EQ(frames, expected) << "at " << t << " ms";
      seen.insert(frames);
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
  ASSERT_GE(paused, 250);
  TAV_infoAreaText(doc, frames, sizeof frames, times, sizeof times);
  if (paused < 500) {
    EXPECT_EQ(frames, std::to_string(paused / 100 + 1) + "/5 frames");
  }
  TAVDocument_playPause(doc);  // on to the end
  play_until(1 << 30);
  EXPECT_EQ(doc->playback.playing, 0);
  EXPECT_EQ(doc->timeline.currentTime, 500);
  TAV_infoAreaText(doc, frames, sizeof frames, times, sizeof times);
  EXPECT_STREQ(frames, "5/5 frames");
  EXPECT_STREQ(times, "00:00.50/00:00.50");
  doc->playback.textureContext = nullptr;
  TAVVisualContext_destroy(context);
}

TEST_F(PlaybackTest, SteppingStopsAtBothEndsAndSelects) {
  makeProject(4, 100);
  for (int i = 0; i < 6; ++i) nextFrame(doc);
  EXPECT_EQ(doc->playback.currentFrameNumber, 3);
  EXPECT_EQ(doc->timeline.selectionStart, 3);
  EXPECT_EQ(doc->timeline.selectionRange, 1);
  EXPECT_EQ(doc->timeline.currentTime, 300);
  for (int i = 0; i < 6; ++i) prevFrame(doc);
  EXPECT_EQ(doc->playback.currentFrameNumber, 0);
  EXPECT_EQ(doc->timeline.currentTime, 0);
}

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
  doc->timelineScale.percentVisible = 0.25f;
  doc->timeline.visibleTimeRange = 500;
  for (int i = 0; i < 6; ++i) nextFrame(doc);
  // Frame 6 ends at 700: the window ends there.
  EXPECT_EQ(doc->timeline.visibleTimeStart, 200);
  EXPECT_FLOAT_EQ(doc->timelineSlider.position, 0.1f);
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
  EXPECT_FLOAT_EQ(doc->timelineSlider.position, 0.5f);
  EXPECT_EQ(doc->timeline.visibleTimeStart, 1000);
  TAVDocument_setCurrentTime(doc, 1990);  // limited so that the window stays inside
  EXPECT_FLOAT_EQ(doc->timelineSlider.position, 0.75f);
  EXPECT_EQ(TAVMovie_time(proj->movie->movie), 1990);
}

TEST_F(PlaybackTest, PlayingFromInsideTheLastFrameStartsAgainAtFrameZero) {
  makeProject(5, 100);
  showFrame(4);
  TAVDocument_setCurrentTime(doc, 450);
  TAVDocument_playPause(doc);
  EXPECT_EQ(doc->playback.playing, 1);
  EXPECT_EQ(doc->playback.currentFrameNumber, 0);
  EXPECT_EQ(doc->timeline.currentTime, 0);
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
  EXPECT_GE(TAVMovie_time(proj->movie->movie), 250);
  TAVDocument_stopPlayback(doc);
}

TEST_F(PlaybackTest, ThePlayheadFollowsTheMovieAndStopsAtTheEnd) {
  makeProject(4, 100);
  TAVVisualContext *context = TAVVisualContext_create();
  TAVMovie_setVisualContext(proj->movie->movie, context);
  doc->playback.textureContext = context;
  TAVDocument_playPause(doc);
  ASSERT_EQ(doc->playback.playing, 1);
  int last = -1, moves = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (doc->playback.playing && std::chrono::steady_clock::now() < deadline) {
    TAVDocument_playbackTick(doc);
    if (doc->timeline.currentTime != last) {
      EXPECT_GE(doc->timeline.currentTime, last);
      last = doc->timeline.currentTime;
      ++moves;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(3300));
  }
  EXPECT_EQ(doc->playback.playing, 0);
  EXPECT_GT(moves, 3);
  EXPECT_EQ(doc->timeline.currentTime, 400);
  EXPECT_NE(doc->playback.playTexture, 0u);
  doc->playback.textureContext = nullptr;
  TAVVisualContext_destroy(context);
}

TEST_F(PlaybackTest, TypingARateIntoTheFieldRetimesOnReturn) {
  makeProject(6, 100);
  TAVView *field = TAVView_build(nullptr, FramerateDisplayCallback, TAVRect_create(13, 165, 44, 25), 0);
  TAVView_Awake(field, doc);
  RequestKeyFocus(doc, field);
  for (char c : std::string("12.5")) TAVView_keyDown(field, 0, (uint8_t)c, doc);
  EXPECT_STREQ(doc->framerateControl.rateString, "12.5");
  TAVView_keyDown(field, 0, 'x', doc);  // ignored
  EXPECT_STREQ(doc->framerateControl.rateString, "12.5");
  TAVView_keyDown(field, 0, '\r', doc);
  EXPECT_EQ(durations(), std::vector<int>(6, 80));
  EXPECT_FLOAT_EQ(proj->firstClip->framerate, 12.5f);
  EXPECT_NE(doc->keyFocusView, field);
  TAVView_destroy(field);
}

TEST_F(PlaybackTest, BackspaceAndAFifthCharacterInTheField) {
  makeProject(3, 100);
  TAVView *field = TAVView_build(nullptr, FramerateDisplayCallback, TAVRect_create(13, 165, 44, 25), 0);
  RequestKeyFocus(doc, field);
  for (char c : std::string("15")) TAVView_keyDown(field, 0, (uint8_t)c, doc);
  TAVView_keyDown(field, 0, 127, doc);
  EXPECT_STREQ(doc->framerateControl.rateString, "1");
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
  doc->rootView = root;
  TAVView_mouseDown(root, 80, 8, 0, doc);  // half way: 15 fps
  EXPECT_FLOAT_EQ(proj->firstClip->framerate, 15.0f);
  EXPECT_EQ(durations(), std::vector<int>(3, 66));
  TAVView_mouseDrag(root, 1, 8, 0, doc);   // 0.1875 fps asks for the minimum
  EXPECT_FLOAT_EQ(proj->firstClip->framerate, 1.0f);
  EXPECT_EQ(proj->modified, 1);
  TAVView_mouseUp(root, 1, 8, 0, doc);
  doc->rootView = nullptr;
  TAVView_destroy(root);
}

TEST_F(PlaybackTest, TheDeleteButtonAsksFirstAndOnlyWithSomethingToDelete) {
  makeProject(3, 100);
  TAVView *root = TAVView_build(nullptr, StandardViewCallback, TAVRect_create(0, 0, 800, 600), 0);
  TAVView_build(root, DeleteSelectionButtonCallback, TAVRect_create(310, 222, 60, 33), 0);
  doc->rootView = root;
  doc->deleteFlag = 1;
  select(1, 1);
  doctest::gRequests.clear();
  TAVView_mouseDown(root, 330, 240, 0, doc);
  TAVView_mouseUp(root, 330, 240, 0, doc);
  EXPECT_EQ(doctest::countRequests(TAV_REQUEST_DELETE_WARNING), 1);
  EXPECT_EQ(order().size(), 3u);  // the shell deletes after its question, not the button
  select(0, 0);
  TAVView_mouseDown(root, 330, 240, 0, doc);
  TAVView_mouseUp(root, 330, 240, 0, doc);
  EXPECT_EQ(doctest::countRequests(TAV_REQUEST_DELETE_WARNING), 1);
  doc->rootView = nullptr;
  TAVView_destroy(root);
}

TEST_F(PlaybackTest, FirstAndLastButtonsMoveTheWindowToTheEnds) {
  makeProject(20, 100);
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

}  // namespace
}  // namespace tltest

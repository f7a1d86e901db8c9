// The timeline strip: pointer rules on the frame lane, the scroll bar, the ruler, audio
// trimming, the visible-frame walk, and the drawing rules checked on rendered pixels.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>

#include "document/screens.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"
#include "timeline_fixture.h"

namespace tltest {
namespace {

using Names = std::vector<std::string>;
const float kLaneY = 94;   // the frame lane's bottom on the screen
const float kAudioY = 38;  // the audio lane's

class StripTest : public TimelineTest {
protected:
  void SetUp() override {
    TimelineTest::SetUp();
    root = TAVView_build(nullptr, StandardViewCallback, TAVRect_create(0, 0, 800, 600), 0);
    lane = TAVView_build(root, TimelineFrameDisplayCallback, TAVRect_create(0, kLaneY, 800, 55), 0);
    audioLane = TAVView_build(root, TimelineAudioDisplayCallback, TAVRect_create(0, kAudioY, 800, 55), 0);
    TAVView_Awake(root, doc);
    saved = doc->rootView;
    doc->rootView = root;
  }
  void TearDown() override {
    doc->rootView = saved;
    TAVView_destroy(root);
    TimelineTest::TearDown();
  }
  void press(float x, uint8_t mods = 0) { TAVView_mouseDown(root, x, kLaneY + 20, mods, doc); }
  void drag(float x) { TAVView_mouseDrag(root, x, kLaneY + 20, 0, doc); }
  void release(float x, uint8_t mods = 0) {
    TAVView_mouseUp(root, x, kLaneY + 20, mods, doc);
    doc->timeline.dragFlag = 0;  // as the document's mouse-up does after the views
  }
  void dragAndDrop(float from, float to) {
    press(from);
    drag((from + to) / 2);
    drag(to);
    release(to);
  }
  void render() {
    clearWindow();
    TAVView_draw(root, doc);
    glFinish();
  }
  void pixel(int x, int y, uint8_t rgb[3]) { doctest::sharedGL().pixel(x, y, rgb); }
  void save(const char *name) { doctest::sharedGL().writePNG(daxtest::outputDir("timeline") + "/" + name); }

  // A track record of the project (no sound file behind it).
  TAVTrack *addTrack(int id, int start, int duration, int lowerLane) {
    TAVTrack *t = (TAVTrack *)calloc(1, sizeof(TAVTrack));
    t->trackID = id;
    t->startTime = start;
    t->duration = duration;
    t->backgroundFlag = lowerLane;
    t->volume = 256;
    t->prev = proj->movie->lastTrack;
    if (proj->movie->lastTrack) proj->movie->lastTrack->next = t; else proj->movie->firstTrack = t;
    proj->movie->lastTrack = t;
    return t;
  }
  // Screen y of the audio lane's upper (track lane 0) or lower (1) half.
  float audioY(int lowerLane) { return kAudioY + (lowerLane ? 10 : 40); }

  TAVView *root = nullptr, *lane = nullptr, *audioLane = nullptr, *saved = nullptr;
};

TEST_F(StripTest, DraggingAFrameOverTheRightHalfOfAnotherPutsItAfterIt) {
  makeProject(4, 100);  // 200 units a frame
  dragAndDrop(100, 550);
  EXPECT_EQ(order(), (Names{"B", "C", "A", "D"}));
  EXPECT_EQ(doc->timeline.selectionStart, 2);
  EXPECT_EQ(doc->timeline.selectionRange, 1);
  EXPECT_EQ(doc->playback.currentFrameNumber, 2);
  EXPECT_EQ(doc->timeline.mouseDown, 0);
  EXPECT_EQ(proj->modified, 1);
}

TEST_F(StripTest, DroppingOverTheLeftHalfOfTheNextFrameChangesNothing) {
  makeProject(4, 100);
  dragAndDrop(100, 250);
  EXPECT_EQ(order(), (Names{"A", "B", "C", "D"}));
  EXPECT_EQ(doc->timeline.selectionStart, 0);
  EXPECT_EQ(proj->modified, 0);
}

TEST_F(StripTest, TheDragPreviewMarksTheLandingPlace) {
  makeProject(4, 100);
  press(100);
  drag(550);
  EXPECT_EQ(doc->timeline.dragFlag, 1);
  EXPECT_EQ(doc->timeline.currentTime, 300);  // the end of C
  drag(450);
  EXPECT_EQ(doc->timeline.currentTime, 200);  // the start of C
  drag(790);
  EXPECT_EQ(doc->timeline.scrollRight, 1);
  drag(400);
  EXPECT_EQ(doc->timeline.scrollRight, 0);
  release(400);
}

struct GroupDrop {
  float x;      // where the frame is dropped
  Names order;  // what the list becomes
};

TEST_F(StripTest, DroppingOnAGroupGoesBeforeOrAfterTheWholeGroup) {
  // [A, B, G1, G2, G3, C], 100 ms each, 600 ms across the strip; the group spans 266..666.
  static const GroupDrop drops[] = {
      {300, {"B", "A", "C", "D", "E", "F"}},  // first half of the group: before it
      {450, {"B", "A", "C", "D", "E", "F"}},
      {500, {"B", "C", "D", "E", "A", "F"}},  // second half: after it
      {650, {"B", "C", "D", "E", "A", "F"}},
  };
  for (const GroupDrop &d : drops) {
    SCOPED_TRACE(d.x);
    makeProject(6, 100);
    group(2, 3);
    int32_t id = frame(2)->clip_id;
    select(0, 1);
    dragAndDrop(60, d.x);
    EXPECT_EQ(order(), d.order);
    // The group still runs unbroken.
    int first = -1, count = 0;
    for (int i = 0; i < 6; ++i)
      if (frame(i)->clip_id == id) {
        if (first < 0) first = i;
        EXPECT_EQ(i, first + count);
        ++count;
      }
    EXPECT_EQ(count, 3);
    TearDown();
    SetUp();
  }
}

TEST_F(StripTest, ClickingAGroupedFrameSelectsTheGroup) {
  makeProject(6, 100);
  group(2, 3);
  select(0, 1);
  press(480);
  release(480);
  EXPECT_EQ(doc->timeline.selectionStart, 2);
  EXPECT_EQ(doc->timeline.selectionRange, 3);
  EXPECT_EQ(doc->playback.currentFrameNumber, 3);
}

TEST_F(StripTest, ShiftClickingTwoPlacesOnSelectsThree) {
  makeProject(6, 100);
  select(1, 1);
  press(3.5f * 800 / 6, TAV_MODIFIER_SHIFT);
  release(3.5f * 800 / 6, TAV_MODIFIER_SHIFT);
  EXPECT_EQ(doc->timeline.selectionStart, 1);
  EXPECT_EQ(doc->timeline.selectionRange, 3);
  EXPECT_EQ(doc->timeline.selectionDuration, 300);
}

TEST_F(StripTest, ShiftClickingBeforeTheSelectionKeepsItsEnd) {
  makeProject(6, 100);
  select(3, 2);
  press(1.5f * 800 / 6, TAV_MODIFIER_SHIFT);
  release(1.5f * 800 / 6, TAV_MODIFIER_SHIFT);
  EXPECT_EQ(doc->timeline.selectionStart, 1);
  EXPECT_EQ(doc->timeline.selectionRange, 4);
}

TEST_F(StripTest, ClickingInsideASelectionLeavesOnlyThatFrame) {
  makeProject(6, 100);
  select(1, 4);
  press(2.5f * 800 / 6);
  release(2.5f * 800 / 6);
  EXPECT_EQ(doc->timeline.selectionStart, 2);
  EXPECT_EQ(doc->timeline.selectionRange, 1);
}

TEST_F(StripTest, PressingBeyondTheLastFrameDoesNothing) {
  makeProject(3, 100);
  doc->timeline.visibleTimeRange = 600;  // the frames fill half the strip
  select(1, 1);
  press(700);
  release(700);
  EXPECT_EQ(doc->timeline.selectionStart, 1);
  EXPECT_EQ(order(), (Names{"A", "B", "C"}));
}

TEST_F(StripTest, PagingWithAQuarterVisibleMovesByTwentyTwoAndAHalfPercent) {
  makeProject(10, 100);
  doc->timelineScale.percentVisible = 0.25f;
  doc->timeline.visibleTimeRange = 250;
  testing::internal::CaptureStdout();
  TAV_scrollBarPress(doc, 700);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a press on the bar prints nothing";
  EXPECT_NEAR(doc->timelineSlider.position, 0.225f, 1e-6);
  EXPECT_EQ(doc->timeline.visibleTimeStart, 225);
  EXPECT_EQ(doc->timelineSlider.clickedOnSlider, 0);
  TAV_scrollBarPress(doc, 10);
  EXPECT_FLOAT_EQ(doc->timelineSlider.position, 0.0f);
  doc->timelineSlider.position = 0.7f;
  TAV_scrollBarPress(doc, 10);
  EXPECT_NEAR(doc->timelineSlider.position, 0.475f, 1e-6);
  doc->timelineSlider.position = 0.7f;
  TAV_scrollBarPress(doc, 763);
  EXPECT_FLOAT_EQ(doc->timelineSlider.position, 0.75f);
}

TEST_F(StripTest, DraggingTheThumbStaysInsideTheBar) {
  makeProject(10, 100);
  doc->timelineScale.percentVisible = 0.25f;
  doc->timeline.visibleTimeRange = 250;
  TAV_scrollBarPress(doc, 0.1f * 764);  // on the thumb
  EXPECT_EQ(doc->timelineSlider.clickedOnSlider, 1);
  TAV_scrollBarDrag(doc, 0.3f * 764);
  EXPECT_NEAR(doc->timelineSlider.position, 0.2f, 1e-5);
  EXPECT_EQ(doc->timeline.visibleTimeStart, 200);
  TAV_scrollBarDrag(doc, 764);
  EXPECT_FLOAT_EQ(doc->timelineSlider.position, 0.75f);
  EXPECT_EQ(doc->timeline.visibleTimeStart, 750);
  TAV_scrollBarDrag(doc, 0);
  EXPECT_EQ(doc->timeline.visibleTimeStart, 0);
}

struct RulerCase {
  int start, range;
  Names labels;  // the first labels
};

TEST(RulerTest, LabelsFollowTheVisibleRange) {
  static const RulerCase cases[] = {
      {0, 1500, {"0.0", "0.1", "0.2", "0.3"}},
      {0, 600000, {"0.0", "60.0", "120.0", "180.0"}},
      {1250, 5000, {"1.5", "2.0", "2.5"}},
      {0, 3000000, {"0.0", "120.0", "240.0"}},
  };
  for (const RulerCase &c : cases) {
    SCOPED_TRACE(c.range);
    int ticks[64];
    int n = TAV_rulerTicks(c.start, c.range, ticks, 64);
    ASSERT_GE(n, (int)c.labels.size());
    for (size_t i = 0; i < c.labels.size(); ++i) {
      char text[32];
      snprintf(text, sizeof text, "%0.1f", ticks[i] / 1000.0);
      EXPECT_EQ(text, c.labels[i]);
    }
    // The last tick is still on the strip.
    EXPECT_LE((ticks[n - 1] - c.start) * 800.0 / c.range, 800.0);
  }
}

TEST(RulerTest, StepsByRange) {
  static const int table[][2] = {{1999, 100},   {2000, 500},     {9999, 500},      {10000, 1000},
                                 {20000, 5000}, {100000, 10000}, {200000, 60000}, {1000000, 120000}};
  for (const auto &row : table) EXPECT_EQ(TAV_rulerStep(row[0]), row[1]) << row[0];
}

struct TrimStep {
  int state;       // 2 front edge, 3 back edge
  int front, back; // offsets before
  int c;           // drag step, ms
  int duration, start, frontAfter, backAfter;
};

TEST(AudioTrimTest, EdgesStayWithinTheSourceAndAboveTwoHundredMilliseconds) {
  static const TrimStep steps[] = {
      {3, 0, 0, -900, 1000, 500, 0, 0},      // would leave 100 ms: refused
      {3, 0, 0, -700, 300, 500, 0, 700},     // leaves 300 ms
      {3, 0, 300, 400, 1000, 500, 0, 300},   // past the source's end: refused
      {3, 0, 300, 300, 1300, 500, 0, 0},     // up to the end
      {2, 0, 0, 850, 1000, 500, 0, 0},       // would leave 150 ms: refused
      {2, 0, 0, 300, 700, 800, 300, 0},
      {2, 200, 0, -500, 1200, 300, 0, 0},    // the whole trimmed head comes back
      {2, 200, 0, -50, 1050, 450, 150, 0},
  };
  for (const TrimStep &s : steps) {
    SCOPED_TRACE(testing::Message() << s.state << " c=" << s.c);
    TAVTrack t = {};
    t.startTime = 500;
    t.duration = 1000;
    t.frontOffset = s.front;
    t.backOffset = s.back;
    t.selected = s.state;
    TAVDocument document = {};
    TAV_audioTrackDrag(&document, &t, s.c, 40);
    EXPECT_EQ(t.duration, s.duration);
    EXPECT_EQ(t.startTime, s.start);
    EXPECT_EQ(t.frontOffset, s.frontAfter);
    EXPECT_EQ(t.backOffset, s.backAfter);
  }
}

TEST(AudioTrimTest, SmallStepsShortenTheTrackUntilJustAboveTwoHundred) {
  TAVTrack t = {};
  t.duration = 1000;
  t.selected = 3;
  TAVDocument document = {};
  for (int i = 0; i < 200; ++i) TAV_audioTrackDrag(&document, &t, -10, 40);
  EXPECT_EQ(t.duration, 210);
  EXPECT_EQ(t.backOffset, 790);
}

TEST(AudioTrimTest, MovingFollowsThePointerBetweenLanesButNotBeforeZero) {
  TAVTrack t = {};
  t.startTime = 100;
  t.duration = 1000;
  t.selected = 1;
  TAVDocument document = {};
  TAV_audioTrackDrag(&document, &t, -300, 10);
  EXPECT_EQ(t.startTime, 0);
  EXPECT_EQ(t.backgroundFlag, 1);
  TAV_audioTrackDrag(&document, &t, 250, 40);
  EXPECT_EQ(t.startTime, 250);
  EXPECT_EQ(t.backgroundFlag, 0);
}

TEST_F(StripTest, TheWalkStartsFromWhereTheWindowWasLastTime) {
  makeProject(400, 100);
  doc->timeline.visibleTimeRange = 2000;  // 20 frames in view
  doc->timeline.visibleTimeStart = 35010;
  TAVScrollInfo info;
  ASSERT_TRUE(TimelineScrollInfo2(doc, &info));
  EXPECT_EQ(info.firstIndex, 350);
  EXPECT_EQ(info.lastIndex, 370);
  EXPECT_EQ(info.offset, 10);
  doc->timeline.visibleTimeStart = 35550;
  ASSERT_TRUE(TimelineScrollInfo2(doc, &info));
  EXPECT_EQ(info.firstIndex, 355);
  EXPECT_EQ(info.offset, 50);
  EXPECT_LT(TAV_timelineFramesVisited(), 40);
  // After an edit before the window the walk still lands right.
  select(0, 3);
  TAVDocument_deleteSelection(doc);
  doc->timeline.visibleTimeRange = 2000;
  doc->timeline.visibleTimeStart = 35550;
  ASSERT_TRUE(TimelineScrollInfo2(doc, &info));
  EXPECT_EQ(info.firstIndex, 355);
  EXPECT_EQ(info.firstFrame, frame(355));
  EXPECT_EQ(info.firstStart, 35500);
  doc->timeline.visibleTimeStart = 60000;
  EXPECT_FALSE(TimelineScrollInfo2(doc, &info));
}

// Closing the project puts the strip's working state back as a new document has it: the walk
// starts afresh and an arrow still held from before scrolls nothing.
TEST_F(StripTest, ClosingTheProjectForgetsTheStripsWorkingState) {
  makeProject(400, 100);
  TAVView *right = TAVView_build(root, TimelineScrollRightCallback, TAVRect_create(783, 21, 17, 17), 0);
  doc->timeline.visibleTimeRange = 2000;
  doc->timeline.visibleTimeStart = 35010;
  doc->timelineScale.percentVisible = 0.05f;
  TAVScrollInfo info;
  ASSERT_TRUE(TimelineScrollInfo2(doc, &info));
  EXPECT_GT(TAV_timelineFramesVisited(), 300);  // from the first frame
  TAVView_mouseDown(root, 790, 28, 0, doc);
  ASSERT_EQ(root->mouseView, right);
  const float before = doc->timelineSlider.position;
  EXPECT_TRUE(TAV_stripTick(doc));
  EXPECT_GT(doc->timelineSlider.position, before);

  TAVDocument_closeProject(doc);
  proj = nullptr;  // the close destroyed it
  EXPECT_EQ(TAV_timelineFramesVisited(), 0);
  EXPECT_EQ(root->mouseView, right);  // the press is still the root's, the arrow's record is not
  EXPECT_FALSE(TAV_stripTick(doc));
  EXPECT_EQ(doc->timelineSlider.position, 0.0f);
}

TEST_F(StripTest, PressingTheAudioLanePicksTheNearestTrackAndItsEdges) {
  makeProject(10, 100);  // 1000 ms across the strip: 0.8 units a millisecond
  TAVTrack *a = addTrack(101, 0, 600, 0), *b = addTrack(102, 300, 600, 0), *low = addTrack(103, 0, 900, 1);
  struct Case {
    int t, lane;
    TAVTrack *picked;
    int state;
  } cases[] = {
      {400, 0, b, 1},    // inside both: the nearer start wins
      {305, 0, b, 2},    // within 1 % of the range of b's start: its front edge
      {200, 0, a, 1},
      {595, 0, b, 1},
      {895, 0, b, 3},    // near b's end
      {850, 1, low, 1},  // the lower lane holds only its own track
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.t);
    TAVView_mouseDown(root, c.t * 0.8f, audioY(c.lane), 0, doc);
    TAVView_mouseUp(root, c.t * 0.8f, audioY(c.lane), 0, doc);
    EXPECT_EQ(doc->timeline.audioSelection, c.picked->trackID);
    for (TAVTrack *t : {a, b, low})
      EXPECT_EQ(t->selected != 0, t == c.picked) << t->trackID;
    EXPECT_EQ(doc->timeline.selectionRange, 0);  // the frame selection is cleared
  }
  // The edge state is seen on the press; the release returns it to plain selected.
  TAVView_mouseDown(root, 305 * 0.8f, audioY(0), 0, doc);
  EXPECT_EQ(b->selected, 2);
  TAVView_mouseUp(root, 305 * 0.8f, audioY(0), 0, doc);
  EXPECT_EQ(b->selected, 1);
}

TEST_F(StripTest, DraggingAnAudioTrackMovesItAndMarksTheProject) {
  makeProject(10, 100);
  TAVTrack *t = addTrack(101, 200, 500, 0);
  TAVView_mouseDown(root, 400 * 0.8f, audioY(0), 0, doc);
  TAVView_mouseDrag(root, 500 * 0.8f, audioY(0), 0, doc);
  TAVView_mouseDrag(root, 650 * 0.8f, audioY(1), 0, doc);
  EXPECT_EQ(t->startTime, 450);
  EXPECT_EQ(t->backgroundFlag, 1);
  EXPECT_EQ(proj->modified, 1);
  TAVView_mouseUp(root, 650 * 0.8f, audioY(1), 0, doc);
  EXPECT_EQ(t->selected, 1);
}

TEST_F(StripTest, ThePointerOverATrackEdgeAsksForAResizeCursor) {
  makeProject(10, 100);
  TAVTrack *t = addTrack(101, 200, 500, 0);
  t->frontOffset = 100;  // trimmed: the front edge can go both ways
  doctest::gRequests.clear();
  TAVView_mouseMove(root, 203 * 0.8f, audioY(0), 0, doc);
  TAVView_mouseMove(root, 695 * 0.8f, audioY(0), 0, doc);
  TAVView_mouseMove(root, 450 * 0.8f, audioY(0), 0, doc);
  std::vector<std::string> cursors;
  for (const doctest::Request &r : doctest::gRequests)
    if (r.code == TAV_REQUEST_SET_CURSOR) cursors.push_back(r.text);
  EXPECT_EQ(cursors, (Names{"resizeLeftRightCursor", "resizeLeftCursor", "arrowCursor"}));
}

TEST_F(StripTest, DoubleClickingAFrameOpensTheFrameEditor) {
  makeProject(4, 100);
  doc->currentInterface = TAV_INTERFACE_MANAGER;
  press(300);
  release(300);
  TAVView_mouseDbl(root, 300, kLaneY + 20, 0, doc);
  EXPECT_EQ(doc->transition.enabled, 1u);
  EXPECT_EQ(doc->transition.to, doc->frameEditView);
  EXPECT_EQ(doc->lastClicked, TAV_CLICKED_FRAME_EDIT);
  finishTransition();
  EXPECT_EQ(doc->currentInterface, TAV_INTERFACE_FRAME_EDIT);
  EXPECT_EQ(doc->playback.currentFrameNumber, 1);
}

TEST_F(StripTest, DoubleClickingDoesNothingWhenTheEditorIsSwitchedOff) {
  makeProject(4, 100);
  doc->currentInterface = TAV_INTERFACE_MANAGER;
  TAVPreferences prefs = doc->preferences;
  TAVPreferences off = prefs;
  off.enabledTabs &= ~TAV_TAB_FRAME_EDIT;
  doc->preferences = off;
  TAVView_mouseDbl(root, 300, kLaneY + 20, 0, doc);
  EXPECT_EQ(doc->transition.enabled, 0u);
  doc->preferences = prefs;
}

// ---- drawing ----

bool near(const uint8_t *rgb, int r, int g, int b, int tolerance = 6) {
  return abs(rgb[0] - r) <= tolerance && abs(rgb[1] - g) <= tolerance && abs(rgb[2] - b) <= tolerance;
}

TEST_F(StripTest, CradlesShowTheSelection) {
  makeProject(4, 100);
  select(1, 1);
  render();
  save("cradles.png");
  uint8_t rgb[3];
  pixel(10, (int)kLaneY + 10, rgb);  // frame A's cradle, beside its thumbnail
  EXPECT_TRUE(near(rgb, 227, 227, 252)) << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
  pixel(210, (int)kLaneY + 10, rgb);  // frame B, selected
  EXPECT_TRUE(near(rgb, 128, 128, 255)) << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
  pixel(100, (int)kLaneY + 60, rgb);  // above the lane: nothing drawn
  EXPECT_TRUE(near(rgb, 0, 0, 0));
}

TEST_F(StripTest, ThumbnailsShowTheirPictureAtFullSize) {
  makeProject(4, 100);
  select(3, 1);
  render();
  uint8_t rgb[3];
  // Frame A's picture is (0, 200, 90); the 64 x 48 thumbnail is centred in its 200 units.
  save("thumbs.png");
  pixel(100, (int)kLaneY + 25, rgb);
  EXPECT_TRUE(near(rgb, 0, 200, 90, 12)) << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
  pixel(100 + 30, (int)kLaneY + 25, rgb);  // still inside: 32 units to each side
  EXPECT_TRUE(near(rgb, 0, 200, 90, 12));
  pixel(100 + 36, (int)kLaneY + 25, rgb);  // outside: the cradle
  EXPECT_TRUE(near(rgb, 227, 227, 252));
}

TEST_F(StripTest, ThumbnailsShowTheProjectsShapeInsideTheirCell) {
  // The cell is 64 x 48 units from 1.5 to 49.5 up the lane; a 16:9 picture is 64 x 36 in its
  // middle (7.5 to 43.5), with the cradle above and below.
  const struct {
    int w, h;
    bool coversNearTheCellsEdge;
  } cases[] = {{160, 120, true}, {320, 180, false}, {1280, 720, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    makeProject(std::vector<int>(4, 100), c.w, c.h);
    select(3, 1);
    render();
    if (c.w == 320) save("thumbs_16x9.png");
    uint8_t rgb[3];
    pixel(100, (int)kLaneY + 25, rgb);  // the middle: frame A's picture, (0, 200, 90)
    EXPECT_TRUE(near(rgb, 0, 200, 90, 12)) << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
    for (int y : {(int)kLaneY + 4, (int)kLaneY + 46}) {
      pixel(100, y, rgb);
      if (c.coversNearTheCellsEdge)
        EXPECT_TRUE(near(rgb, 0, 200, 90, 12)) << y << ": " << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
      else
        EXPECT_TRUE(near(rgb, 227, 227, 252)) << y << ": " << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
    }
    pixel(100, (int)kLaneY + 9, rgb);  // just inside the 16:9 picture's bottom edge
    EXPECT_TRUE(near(rgb, 0, 200, 90, 12));
    pixel(100 + 30, (int)kLaneY + 25, rgb);  // the full width either way
    EXPECT_TRUE(near(rgb, 0, 200, 90, 12));
    TAVProject_destroy(proj);
    proj = nullptr;
    doc->project = nullptr;
    doc->playback.currentFrame = nullptr;
  }
}

TEST_F(StripTest, OnionSkinFrameGetsADarkBand) {
  makeProject(4, 100);
  select(3, 1);
  render();
  uint8_t plain[3], banded[3];
  pixel(230, (int)kLaneY + 5, plain);
  EXPECT_TRUE(near(plain, 227, 227, 252));
  doc->currentInterface = TAV_INTERFACE_SNAPSHOT;
  doc->onionSkinning.enabled = 1;
  doc->onionSkinning.currentFrame = frame(1);
  TAVGlobal_clear();
  render();
  save("onion.png");
  pixel(230, (int)kLaneY + 5, banded);
  doc->currentInterface = TAV_INTERFACE_SPLASH;
  doc->onionSkinning.currentFrame = nullptr;
  // Black at alpha 0.2 + 0.6 * 30 / 100 over the cradle, 30 units in from the band's edge.
  EXPECT_NEAR(banded[0], plain[0] * (1 - 0.38), 8);
  pixel(260, (int)kLaneY + 5, banded);  // 60 units in: darker
  EXPECT_NEAR(banded[0], plain[0] * (1 - 0.56), 8);
  pixel(30, (int)kLaneY + 5, plain);  // frame A has no band
  EXPECT_TRUE(near(plain, 227, 227, 252));
}

TEST_F(StripTest, FortyMillisecondFramesShowHalfSizeThumbnails) {
  makeProject(25, 40);  // 1000 ms visible: 32 units a frame
  select(24, 1);
  render();
  save("half.png");
  uint8_t rgb[3];
  // Frame A's thumbnail is 32 x 24, centred at x 16.
  pixel(16, (int)kLaneY + 25, rgb);
  EXPECT_TRUE(near(rgb, 0, 200, 90, 12)) << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
  pixel(16, (int)kLaneY + 25 + 14, rgb);  // above the half-size picture: the cradle
  EXPECT_TRUE(near(rgb, 227, 227, 252)) << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
  pixel(16, (int)kLaneY + 25 + 10, rgb);  // still inside it
  EXPECT_TRUE(near(rgb, 0, 200, 90, 12));
}

TEST_F(StripTest, NarrowCellsBecomeGreyMarks) {
  makeProject(10, 100);
  doc->timeline.visibleTimeRange = 20513;  // 3.9 units a frame
  render();
  save("marks.png");
  uint8_t rgb[3];
  pixel(2, (int)kLaneY + 25, rgb);
  EXPECT_TRUE(near(rgb, 153, 153, 153)) << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
  pixel(2 + 39, (int)kLaneY + 25, rgb);  // the eleventh cell would be here: no frame
  EXPECT_TRUE(near(rgb, 0, 0, 0));
}

TEST_F(StripTest, GroupsGetABrownCradleWithFilmHoles) {
  makeProject(4, 100);
  group(1, 2);
  select(0, 1);
  render();
  save("group.png");
  uint8_t rgb[3];
  pixel(215, (int)kLaneY + 2, rgb);  // near the bottom: close to (0.7, 0.4, 0.25)
  EXPECT_TRUE(near(rgb, 178, 102, 64, 14)) << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
  pixel(211, (int)kLaneY + 5, rgb);  // a film hole at x0 + 10
  EXPECT_TRUE(near(rgb, 255, 255, 255));
}

}  // namespace
}  // namespace tltest

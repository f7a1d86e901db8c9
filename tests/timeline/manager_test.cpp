// The timeline manager tab on a real project: its buttons, the duration field and the tab's
// keys, driven through the document's own mouse and key entry points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/screens.h"
#include "media/player.h"
#include "project/project_import.h"
#include "timeline/frame_operations.h"
#include "timeline/manager.h"
#include "timeline/timeline.h"
#include "timeline_fixture.h"

namespace tltest {
namespace {

// Helpers for driving the tab as a user would. A test opens a project, sets the selection in code,
// then presses buttons or types keys, and reads the result back from the document and its frames.
class ManagerTest : public TimelineTest {
protected:
  // The tab shown on a project of the given frames, frame rate `rate`.
  void open(const std::vector<int> &durations, float rate = 10) {
    // The project has to exist before its first clip can be given a rate. The ASSERT below ends
    // this helper and not the calling test, so a test goes on even when the tab did not come up.
    makeProject(durations);
    proj->firstClip->framerate = rate;
    goTo(TAV_INTERFACE_MANAGER);
    ASSERT_EQ(doc->rootView, doc->timelineManagerView);
  }
  // A view that is not found is recorded as a failure and still returned as null, so callers that
  // dereference the result check it first with an ASSERT.
  TAVView *view(TAVViewCallback callback, TAVView *root = nullptr) {
    TAVView *v = findView(root ? root : doc->timelineManagerView, callback);
    EXPECT_NE(v, nullptr);
    return v;
  }
  // A click in the middle of a view of the shown screen.
  void press(TAVViewCallback callback) {
    // Looks in the screen being shown and not in the manager's tree, which lets the same helper
    // press the duration field of the frame editor.
    TAVView *v = view(callback, doc->rootView);
    ASSERT_NE(v, nullptr);
    clickAt(v->frame.x + v->frame.width / 2, v->frame.y + v->frame.height / 2);
  }
  void type(const std::string &keys) {
    // One key press per character. The cast keeps characters above 127 from turning into negative
    // key codes.
    for (char c : keys) TAVDocument_keyDownM(doc, (uint8_t)c, 0);
  }
  std::string readout(int which) {
    char text[64];
    TAV_managerReadout(doc, which, text, sizeof text);
    return text;
  }
  // Start and duration are in milliseconds. No sound file is made for the track, so this suits
  // tests that look at a track's times and flags and not at its sound.
  void addTrack(int start, int duration, int selected = 0) {
    TAVProject_appendAudioTrack(proj, "absent.wav", 0, (float)start, (float)duration, 256, 0, 0);
    // The track just appended is reached as the last in the list, so its flag has to be set before
    // another one is added.
    proj->movie->lastTrack->selected = selected;
  }
};

// ---- minus and plus ----

struct StepCase {
  const char *name;
  TAVViewCallback button;
  // The length of this list also sets how many times the button is clicked.
  std::vector<int> expected;  // the frame's duration after each click
};

// Minus goes 100, 54, 33 and then stays: 33 ms is one frame at 30 fps (1000 / 30, cut to whole
// ms), the shortest step the button gives. Plus goes 100, 139, 177, 213, by smaller amounts each
// time.
TEST_F(ManagerTest, MinusAndPlusOnOneFrameOf100ms) {
  static const StepCase cases[] = {
      {"minus", SelectionDurationMinusCallback, {54, 33, 33}},
      {"plus", SelectionDurationPlusCallback, {139, 177, 213}},
  };
  for (const StepCase &c : cases) {
    SCOPED_TRACE(c.name);
    open({100});
    select(0, 1);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      press(c.button);
      EXPECT_EQ(frame(0)->visibleTime, c.expected[i]) << "after click " << i + 1;
    }
    // With a single frame in the project, the movie track and the selection must both be as long
    // as that frame. A retime that changed the frame alone would leave these two behind.
    EXPECT_EQ(trackLength(), c.expected.back());
    EXPECT_EQ(doc->timeline.selectionDuration, c.expected.back());
    EXPECT_EQ(proj->modified, 1);
    // Gives the next case a fresh document. The loop ends on SetUp because googletest calls
    // TearDown once more after the test body. Pointers to views or frames taken before this point
    // are stale afterwards.
    TearDown();
    SetUp();
  }
}

TEST_F(ManagerTest, MinusAndPlusDoNothingWithoutASelection) {
  open({100, 100});
  // A range of 0 means that nothing is selected, whatever the start says.
  select(0, 0);
  press(SelectionDurationMinusCallback);
  press(SelectionDurationPlusCallback);
  EXPECT_EQ(durations(), (std::vector<int>{100, 100}));
  EXPECT_EQ(proj->modified, 0);
}

TEST_F(ManagerTest, PlusStopsPlayback) {
  open({100, 100});
  select(1, 1);
  // The flag is set by hand, without a running movie, so the test shows that the button clears it
  // before retiming.
  doc->playback.playing = 1;
  press(SelectionDurationPlusCallback);
  EXPECT_EQ(doc->playback.playing, 0);
  // Frame 0 is outside the selection and keeps its length, while frame 1 takes the same first step
  // as above, 100 to 139.
  EXPECT_EQ(durations(), (std::vector<int>{100, 139}));
}

// ---- the duration field ----

struct FieldCase {
  const char *name;
  std::vector<int> frames;
  // The selection before typing: index of its first frame and number of frames.
  int start, range;
  const char *keys;
  std::vector<int> expected;
};

// The typed seconds are the length of the whole selection, shared equally among its frames. 2 s
// over three frames is 2000 / 3 = 666 ms each; the 2 ms left over are dropped.
TEST_F(ManagerTest, TypedSecondsRetimeTheSelection) {
  // Return (\r) commits, and so does the fifth character, as in "1.500", which gives 1500 / 3 =
  // 500. \x7f is backspace: "9" is wiped and ".4" remains, 400 ms. In "a.x3-" just ".3" is taken.
  // A hex escape runs on through any hex digits, so the character after \x7f must not be one.
  static const FieldCase cases[] = {
      {"2 s over three frames", {100, 100, 100}, 0, 3, "2\r", {666, 666, 666}},
      {"only the selection", {100, 100, 100, 100}, 1, 2, "1\r", {100, 500, 500, 100}},
      {"five characters commit", {100, 100, 100}, 0, 3, "1.500", {500, 500, 500}},
      {"backspace", {100}, 0, 1, "9\x7f.4\r", {400}},
      {"other keys ignored", {100}, 0, 1, "a.x3-\r", {300}},
      {"empty text changes nothing", {100, 200}, 0, 2, "\r", {100, 200}},
      {"limited to 1000 ms", {100}, 0, 1, "9\r", {1000}},
  };
  for (const FieldCase &c : cases) {
    SCOPED_TRACE(c.name);
    open(c.frames);
    select(c.start, c.range);
    // Fetched again for each case, since the views were rebuilt by SetUp.
    TAVView *field = view(SelectionDurationCallback);
    press(SelectionDurationCallback);
    ASSERT_EQ(doc->keyFocusView, field);
    // A click starts with an empty text and not with the present duration, so the first key typed
    // begins a new number.
    EXPECT_STREQ(doc->durationControl.durString, "");
    type(c.keys);
    EXPECT_EQ(doc->keyFocusView, doc->rootView) << "the commit gives the focus back";
    EXPECT_STREQ(doc->durationControl.durString, "");
    EXPECT_EQ(durations(), c.expected);
    // This holds for the empty text too, where no duration changes. It also stays 1 when the click
    // is followed by a retime: the value is a flag and not a count.
    EXPECT_EQ(proj->modified, 1) << "a click on the field counts as a change";
    TearDown();
    SetUp();
  }
}

TEST_F(ManagerTest, FieldKeepsTypedTextUntilCommitted) {
  open({100, 100});
  select(0, 2);
  press(SelectionDurationCallback);
  // Two characters are short of the five that commit by themselves, so the text stays in the field
  // and the frames are untouched.
  type("0.");
  EXPECT_STREQ(doc->durationControl.durString, "0.");
  EXPECT_EQ(durations(), (std::vector<int>{100, 100}));
  type("6");
  // A press on the screen's background ends the editing and applies the text.
  clickAt(300, 580);
  EXPECT_EQ(doc->keyFocusView, doc->rootView);
  // The text was "0.6": 600 ms over two frames is 300 each.
  EXPECT_EQ(durations(), (std::vector<int>{300, 300}));
}

TEST_F(ManagerTest, FieldIgnoresClicksWithoutASelection) {
  open({100});
  select(0, 0);
  press(SelectionDurationCallback);
  // Without a selection the field must not take the key focus, or typed keys would edit a duration
  // that belongs to no frame.
  EXPECT_NE(doc->keyFocusView, view(SelectionDurationCallback));
  EXPECT_EQ(proj->modified, 0);
}

TEST_F(ManagerTest, FieldInTheFrameEditorRetimesTheEditedFrameOnly) {
  open({100, 100, 100});
  // All three frames are selected on purpose. If the field in the frame editor shared its time
  // over the selection, 0.25 s would come out as 83 ms each and not as 250 ms on frame 1.
  select(0, 3);
  showFrame(1);
  goTo(TAV_INTERFACE_FRAME_EDIT, TAV_TRANSITION_SLIDE_DOWN);
  ASSERT_EQ(doc->rootView, doc->frameEditView);
  // Both screens have a view with this callback, so the search needs the frame editor as its root;
  // the default would find the manager's field.
  TAVView *field = view(SelectionDurationCallback, doc->frameEditView);
  ASSERT_NE(field, nullptr);
  EXPECT_STREQ(field->contextHelp, "duration of selected frames (click to edit)");
  press(SelectionDurationCallback);
  ASSERT_EQ(doc->keyFocusView, field);
  // "0.25" is four characters, so it is the return key that commits it.
  type("0.25\r");
  EXPECT_EQ(durations(), (std::vector<int>{100, 250, 100}));
}

// ---- reset ----

struct ResetCase {
  float rate;
  std::vector<int> frames;
  int expected;
};

// One period is 1000 / rate cut to whole milliseconds: 12 fps gives 83, and 24 fps gives 41 where
// rounding would give 42. The old durations have no influence, whether shorter or longer than a
// period.
TEST_F(ManagerTest, ResetGivesEverySelectedFrameOneFramePeriod) {
  static const ResetCase cases[] = {
      {12, {54, 200, 97}, 83},
      {10, {97, 54, 1000}, 100},
      {10, {100, 100, 100}, 100},
      {24, {100, 41, 333}, 41},
      {1, {100, 500, 999}, 1000},
      {30, {100, 34, 500}, 33},
  };
  for (const ResetCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " fps");
    open(c.frames, c.rate);
    select(0, 3);
    press(ResetDurationBtnCallback);
    // Round brackets build three copies of the value; curly ones would build a two-element list.
    EXPECT_EQ(durations(), std::vector<int>(3, c.expected));
    // The cut-off fractions are not made up elsewhere: at 24 fps the track is 3 * 41 = 123 ms long
    // and not 125.
    EXPECT_EQ(trackLength(), 3 * c.expected);
    TearDown();
    SetUp();
  }
}

TEST_F(ManagerTest, ResetLeavesFramesOutsideTheSelection) {
  open({54, 54, 54}, 12);
  select(1, 1);
  press(ResetDurationBtnCallback);
  EXPECT_EQ(durations(), (std::vector<int>{54, 83, 54}));
}

TEST_F(ManagerTest, ResetFramesFollowALaterFrameRate) {
  // At 10 fps the reset turns 54 into 100, one period. Halving the rate then doubles both frames,
  // so the reset one is again exactly one period (200) and its neighbour two (400).
  open({54, 200}, 10);
  select(0, 1);
  press(ResetDurationBtnCallback);
  updateFramerate(doc, 5);
  EXPECT_EQ(durations(), (std::vector<int>{200, 400}));
}

// ---- fit to audio ----

TEST_F(ManagerTest, FitToAudioRetimesTheMovieToTheTrack) {
  open(std::vector<int>(30, 100));
  addTrack(0, 6000);
  // Starts from a one-frame selection, so that the change to all 30 frames below is visible.
  select(4, 1);
  press(TimelineFitToAudioButtonCallback);
  EXPECT_FLOAT_EQ(proj->firstClip->framerate, 5);
  EXPECT_EQ(durations(), std::vector<int>(30, 200));
  EXPECT_EQ(doc->timeline.selectionStart, 0);
  EXPECT_EQ(doc->timeline.selectionRange, 30);
  EXPECT_EQ(doc->timeline.selectionDuration, 6000);
  EXPECT_FLOAT_EQ(doc->timelineScale.percentVisible, 1);
}

TEST_F(ManagerTest, FitToAudioWithin2msChangesNoDuration) {
  // Differences of 1, 2 and 0 ms from the 3000 ms of frames.
  static const int ends[] = {2999, 2998, 3000};
  for (int end : ends) {
    SCOPED_TRACE(end);
    open(std::vector<int>(30, 100));
    // The track starts at 1000, so it is its end that comes close to 3000. Were its length alone
    // compared, 1999 ms would look far too short and the rate would change.
    addTrack(1000, end - 1000);
    press(TimelineFitToAudioButtonCallback);
    EXPECT_FLOAT_EQ(proj->firstClip->framerate, 10);
    EXPECT_EQ(durations(), std::vector<int>(30, 100));
    EXPECT_EQ(doc->timeline.selectionRange, 30) << "all frames are selected all the same";
    TearDown();
    SetUp();
  }
}

struct PickCase {
  const char *name;
  std::vector<int> ends;  // each track from 0
  int selected;           // index of the selected track, -1 none
  // 30 frames divided by the end in seconds: an end of 7500 ms gives 4 fps and 6000 ms gives 5.
  float rate;             // the frame rate that 3 s of frames at 10 fps gets
};

// With a selected track the search for the latest end covers the tracks up to it and one more. For
// track 1 of 4000, 5000, 6000, 7500 that is the first three, so 6000 wins and 7500 is left out.
TEST_F(ManagerTest, FitToAudioAimsAtTheTrackThatEndsLast) {
  static const PickCase cases[] = {
      {"none selected: all tracks", {4000, 6000, 5000, 7500}, -1, 4},
      {"stops after the one following the selected", {4000, 6000, 5000, 7500}, 1, 5},
      {"the one following counts", {4000, 5000, 6000, 7500}, 1, 5},
      {"selected first", {6000, 4000, 7500}, 0, 5},
  };
  for (const PickCase &c : cases) {
    SCOPED_TRACE(c.name);
    open(std::vector<int>(30, 100));
    // Tracks are appended in list order, so i is the track's index. A selected value of -1 matches
    // none of them.
    for (size_t i = 0; i < c.ends.size(); ++i) addTrack(0, c.ends[i], (int)i == c.selected);
    press(TimelineFitToAudioButtonCallback);
    EXPECT_FLOAT_EQ(proj->firstClip->framerate, c.rate);
    TearDown();
    SetUp();
  }
}

TEST_F(ManagerTest, FitToAudioDoesNothingWithoutAudio) {
  open({100, 100});
  select(1, 1);
  press(TimelineFitToAudioButtonCallback);
  // The button selects all frames when it does its work, so an unchanged selection shows that it
  // stopped before that.
  EXPECT_EQ(doc->timeline.selectionStart, 1);
  EXPECT_EQ(doc->timeline.selectionRange, 1);
}

// ---- read-outs ----

TEST_F(ManagerTest, ReadoutsShowTheSelection) {
  open({100, 100, 200, 300, 100, 100});
  select(2, 3);
  // Frame numbers are shown from 1, so indexes 2 to 4 read "3 - 5". The start is 100 + 100 = 200
  // ms and the duration 200 + 300 + 100 = 600 ms, both printed in seconds.
  EXPECT_EQ(readout(TAV_READOUT_FRAMES), "3 - 5");
  EXPECT_EQ(readout(TAV_READOUT_START), "0.20");
  EXPECT_EQ(readout(TAV_READOUT_DURATION), "0.60");
  select(0, 0);
  for (int which : {TAV_READOUT_FRAMES, TAV_READOUT_START, TAV_READOUT_DURATION}) EXPECT_EQ(readout(which), "-");
}

// ---- the Delete key ----

struct DeleteCase {
  const char *name;
  int range;
  int deleteFlag;
  int asked;      // requests 20 sent
  int remaining;  // frames left at once
};

// A single frame goes at once even with the question switched on. With two frames and the question
// on, a request is sent and all four frames stay; with it off, both are removed straight away.
TEST_F(ManagerTest, DeleteKeyAsksOnlyForMoreThanOneFrame) {
  static const DeleteCase cases[] = {
      {"one frame, question on", 1, 1, 0, 3},
      {"two frames, question on", 2, 1, 1, 4},
      {"two frames, question off", 2, 0, 0, 2},
      {"nothing selected", 0, 1, 0, 4},
  };
  for (const DeleteCase &c : cases) {
    SCOPED_TRACE(c.name);
    open({100, 100, 100, 100});
    select(1, c.range);
    doc->deleteFlag = c.deleteFlag;
    // The request list is shared by the whole test program, so what earlier cases or the opening
    // of the tab sent must be dropped before counting.
    doctest::gRequests.clear();
    TAVDocument_keyDownM(doc, 127, 0);
    EXPECT_EQ(doctest::countRequests(TAV_REQUEST_DELETE_WARNING), c.asked);
    EXPECT_EQ(proj->firstClip->frameCount, c.remaining);
    TearDown();
    SetUp();
  }
}

TEST_F(ManagerTest, ArrowKeysStepThroughTheFrames) {
  open({100, 100, 100});
  showFrame(1);
  // Key code 3 steps forward and 2 steps back: 1 to 2, then down to 1 and 0. The selection moves
  // along with the current frame.
  TAVDocument_keyDownM(doc, 3, 0);
  EXPECT_EQ(doc->playback.currentFrameNumber, 2);
  TAVDocument_keyDownM(doc, 2, 0);
  TAVDocument_keyDownM(doc, 2, 0);
  EXPECT_EQ(doc->playback.currentFrameNumber, 0);
  EXPECT_EQ(doc->timeline.selectionStart, 0);
}

// ---- grouping, copying, reversing ----

TEST_F(ManagerTest, GroupAndUngroupButtons) {
  open({100, 100, 100, 100, 100});
  select(1, 3);
  press(TimelineGroupToClipButtonCallback);
  // 0 stands for a frame outside any group, so the new group must have another number, shared by
  // its three frames and by neither neighbour.
  const int32_t id = frame(1)->clip_id;
  EXPECT_NE(id, 0);
  EXPECT_EQ(frame(2)->clip_id, id);
  EXPECT_EQ(frame(3)->clip_id, id);
  EXPECT_EQ(frame(0)->clip_id, 0);
  EXPECT_EQ(frame(4)->clip_id, 0);
  EXPECT_EQ(proj->clipCount, 2);
  // Picks just the middle frame of the group. Ungrouping has to free frames 1 and 3 as well.
  select(2, 1);
  press(TimelineUngroupClipButtonCallback);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(frame(i)->clip_id, 0) << i;
}

TEST_F(ManagerTest, GroupButtonDoesNothingWithoutASelection) {
  open({100, 100});
  select(0, 0);
  press(TimelineGroupToClipButtonCallback);
  EXPECT_EQ(frame(0)->clip_id, 0);
  EXPECT_EQ(proj->modified, 0);
}

TEST_F(ManagerTest, DuplicateAndReverseButtons) {
  open({100, 100, 100});
  select(0, 2);
  doc->playback.playing = 1;
  press(CopyFrameButtonCallback);
  EXPECT_EQ(doc->playback.playing, 0);
  // The copies follow the selected block as a whole and keep its order, A' B' after A B, and are
  // not put beside their originals.
  EXPECT_EQ(order(), (std::vector<std::string>{"A", "B", "A'", "B'", "C"}));
  select(2, 3);
  press(ReverseFrameOrderButtonCallback);
  EXPECT_EQ(order(), (std::vector<std::string>{"A", "B", "C", "B'", "A'"}));
  select(0, 1);
  press(ReverseFrameOrderButtonCallback);  // one frame: greyed, nothing happens
  EXPECT_EQ(order(), (std::vector<std::string>{"A", "B", "C", "B'", "A'"}));
}

// ---- duplicate audio ----

TEST_F(ManagerTest, DuplicateAudioPutsACopyRightAfterEachSelectedTrack) {
  open({100, 100});
  const std::string wav = folder + "/Audio/tone.wav";
  // Writes a 2 s tone into the project's Audio folder; the test needs ffmpeg on the search path.
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=2 '" + wav + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  ASSERT_EQ(TAVDocument_importAudio(doc, wav.c_str()), 1);
  ASSERT_EQ(TAVDocument_importAudio(doc, wav.c_str()), 1);
  // Importing the same file twice gives two tracks, a first and b behind it.
  TAVTrack *a = proj->movie->firstTrack, *b = a->next;
  // The trims fit the 2000 ms of sound: 300 off the front and 200 off the back leave 1500. Every
  // value differs from a plain import, so a field lost in copying shows up.
  a->startTime = 100;
  a->frontOffset = 300;
  a->backOffset = 200;
  a->duration = 1500;
  a->backgroundFlag = 1;
  a->volume = 128;
  a->selected = 1;
  // The fields were written directly, so the movie has to be told of the new placement before the
  // track is copied.
  TAVProject_updateTrackPlacement(proj, a);
  b->selected = 0;
  // The track's own flag is not enough for the button; this count must be above 0 too, as the next
  // test shows.
  doc->timeline.audioSelection = 1;
  // Cleared so that the 1 checked at the end comes from the button and not from the imports.
  proj->modified = 0;
  press(TimelineDuplicateAudioButtonCallback);
  ASSERT_EQ(b->next != nullptr, true);
  // "Right after" is meant in time: the copy starts where a ends, 100 + 1500 = 1600, but in the
  // list it stands at the end, behind b.
  TAVTrack *copy = b->next;
  EXPECT_EQ(copy->next, nullptr) << "one copy, for the one selected track";
  EXPECT_STREQ(copy->fileName, "tone.wav");
  EXPECT_EQ(copy->startTime, 1600);
  EXPECT_EQ(copy->duration, 1500);
  EXPECT_EQ(copy->frontOffset, 300);
  EXPECT_EQ(copy->backOffset, 200);
  EXPECT_EQ(copy->backgroundFlag, 1);
  EXPECT_EQ(copy->volume, 128);
  EXPECT_EQ(copy->selected, 0);
  EXPECT_NE(copy->trackID, 0);
  TAVMovieTrack *placed = TAVMovie_findTrack(proj->movie->movie, (uint32_t)copy->trackID);
  ASSERT_NE(placed, nullptr);
  // A movie track's length counts from the start of the movie, so it includes the 1600 ms before
  // the copy begins.
  EXPECT_EQ(TAVMovieTrack_duration(placed), 1600 + 1500);
  EXPECT_EQ(proj->modified, 1);
}

TEST_F(ManagerTest, DuplicateAudioDoesNothingWithoutAPickedTrack) {
  open({100});
  // The track carries its selected flag while the document's count is 0, and the count decides.
  addTrack(0, 1000, 1);
  doc->timeline.audioSelection = 0;
  press(TimelineDuplicateAudioButtonCallback);
  EXPECT_EQ(proj->movie->firstTrack->next, nullptr);
}

// ---- the greyed look ----

// Pixels of the view's frame in an RGB screen read bottom row first.
std::vector<uint8_t> framePixels(const std::vector<uint8_t> &screen, const TAVView *v) {
  std::vector<uint8_t> out;
  // The screen is 800 pixels wide with three bytes per pixel, so pixel (x, y) begins at (y * 800 +
  // x) * 3. The view must lie inside the screen, as the index is not checked.
  for (int y = (int)v->frame.y; y < (int)(v->frame.y + v->frame.height); ++y)
    for (int x = (int)v->frame.x; x < (int)(v->frame.x + v->frame.width); ++x)
      for (int c = 0; c < 3; ++c) out.push_back(screen[(size_t)(y * 800 + x) * 3 + c]);
  return out;
}

// The lambdas in the case table stand outside the fixture and cannot call its protected helpers,
// so this class offers them as public methods.
class ManagerLookTest : public ManagerTest {
public:
  void selectFrames(int start, int range) { select(start, range); }
  void addAudio() { addTrack(0, 1000); }
  void pickAudio(int n) { doc->timeline.audioSelection = n; }
  // The cases change the document directly, not through an entry point: they say so.
  std::vector<uint8_t> screen() {
    TAVDocument_changed(doc);
    return drawScreen();
  }
};

struct GreyCase {
  const char *name;
  TAVViewCallback button;
  // Lambdas without captures turn into plain function pointers. They cannot hold the test, so it
  // is passed in.
  void (*usable)(ManagerLookTest *), (*greyed)(ManagerLookTest *);
  bool titled;  // its title is printed 1 unit right and 2 down while greyed
};

// Draws every button greyed, pressed and usable, and compares the pixels of its frame. Reverse
// needs two frames to be usable; the other selection buttons are greyed by an empty selection.
TEST_F(ManagerLookTest, ButtonsAreGreyedWhileTheyHaveNothingToActOn) {
  static const GreyCase cases[] = {
      {"group", TimelineGroupToClipButtonCallback,
       [](ManagerLookTest *t) { t->selectFrames(0, 1); },
       [](ManagerLookTest *t) { t->selectFrames(0, 0); }},
      {"ungroup", TimelineUngroupClipButtonCallback,
       [](ManagerLookTest *t) { t->selectFrames(1, 2); },
       [](ManagerLookTest *t) { t->selectFrames(0, 0); }},
      {"apply template", BatchTemplateBtnCallback, [](ManagerLookTest *t) { t->selectFrames(0, 1); },
       [](ManagerLookTest *t) { t->selectFrames(0, 0); }, true},
      {"set template", SaveTemplateCallback, [](ManagerLookTest *t) { t->selectFrames(0, 1); },
       [](ManagerLookTest *t) { t->selectFrames(0, 0); }, true},
      {"reset", ResetDurationBtnCallback, [](ManagerLookTest *t) { t->selectFrames(0, 3); },
       [](ManagerLookTest *t) { t->selectFrames(0, 0); }, true},
      {"minus", SelectionDurationMinusCallback, [](ManagerLookTest *t) { t->selectFrames(2, 1); },
       [](ManagerLookTest *t) { t->selectFrames(0, 0); }},
      {"plus", SelectionDurationPlusCallback, [](ManagerLookTest *t) { t->selectFrames(2, 1); },
       [](ManagerLookTest *t) { t->selectFrames(0, 0); }},
      {"duplicate", CopyFrameButtonCallback,
       [](ManagerLookTest *t) { t->selectFrames(0, 1); },
       [](ManagerLookTest *t) { t->selectFrames(0, 0); }},
      {"reverse", ReverseFrameOrderButtonCallback,
       [](ManagerLookTest *t) { t->selectFrames(0, 2); },
       [](ManagerLookTest *t) { t->selectFrames(0, 1); }},
      {"fit to audio", TimelineFitToAudioButtonCallback,
       [](ManagerLookTest *t) { t->addAudio(); }, [](ManagerLookTest *) {}},
      {"duplicate audio", TimelineDuplicateAudioButtonCallback,
       [](ManagerLookTest *t) { t->pickAudio(1); },
       [](ManagerLookTest *t) { t->pickAudio(0); }},
  };
  for (const GreyCase &c : cases) {
    SCOPED_TRACE(c.name);
    open({100, 100, 100});
    TAVView *v = view(c.button);
    ASSERT_NE(v, nullptr);
    // The greyed state comes first because a case may not be able to go back to it: "fit to audio"
    // becomes usable by adding a track, and nothing here removes one.
    c.greyed(this);
    const std::vector<uint8_t> greyed = framePixels(screen(), v);
    // Greyed is the pressed picture (these buttons print no title over it).
    doc->rootView->mouseView = v;
    const std::vector<uint8_t> pressed = framePixels(screen(), v);
    // The button must be let go before the usable picture is taken, or it would be drawn pressed
    // again.
    doc->rootView->mouseView = nullptr;
    c.usable(this);
    const std::vector<uint8_t> usable = framePixels(screen(), v);
    // A shifted title makes the greyed and pressed pictures differ, so equality is asked of the
    // untitled buttons alone.
    if (!c.titled) {
      EXPECT_EQ(greyed, pressed);
    }
    EXPECT_NE(greyed, usable);
    EXPECT_NE(pressed, usable);
    TearDown();
    SetUp();
  }
}

// ---- the tree ----

struct TextCase {
  TAVViewCallback callback;
  // A null here is checked as well: the view must then have no title or no help.
  const char *title, *help;
};

// No project is opened, so the texts have to be in place once the fixture has set up the document.
TEST_F(ManagerTest, ViewsCarryTheirTitlesAndHelpOnceAwake) {
  static const TextCase cases[] = {
      {SelectionPropertiesLabelCallback, "selection properties", nullptr},
      {SelectionFrameRangeLabelCallback, "frame range:", nullptr},
      {SelectionStartTimeLabelCallback, "start time:", nullptr},
      {SelectionDurationLabelCallback, "duration:", nullptr},
      {TemplateLabelCallback, "templates", nullptr},
      {FrameDurationLabelCallback, "frame duration", nullptr},
      {SelectionDurationMinusCallback, "minus", "Decrease Current Frame RunTime"},
      {SelectionDurationPlusCallback, "plus", "Increase Current Frame RunTime"},
      {SelectionDurationCallback, nullptr, "duration of selected frames (click to edit)"},
      {ResetDurationBtnCallback, "reset", "reset selected frames to match overall framerate"},
      {TimelineGroupToClipButtonCallback, nullptr, "group frames to clip"},
      {TimelineUngroupClipButtonCallback, nullptr, "ungroup clip to frames"},
      {TimelineFitToAudioButtonCallback, nullptr, "adjust movie duration to match audio duration"},
      {TimelineDuplicateAudioButtonCallback, nullptr, "duplicate selected audio tracks"},
      {BatchTemplateBtnCallback, "apply", "apply the saved drawing template to all selected frames"},
      {SaveTemplateCallback, "set", "save current drawing edits as template"},
      {CopyFrameButtonCallback, nullptr, "duplicate selection"},
      {ReverseFrameOrderButtonCallback, nullptr, "reverse frame ordering"},
  };
  for (const TextCase &c : cases) {
    TAVView *v = view(c.callback);
    ASSERT_NE(v, nullptr);
    // Every row has a title or a help text, so the trace is never given a null string.
    SCOPED_TRACE(c.title ? c.title : c.help);
    if (c.title) EXPECT_STREQ(v->title, c.title);
    else EXPECT_EQ(v->title, nullptr);
    if (c.help) EXPECT_STREQ(v->contextHelp, c.help);
    else EXPECT_EQ(v->contextHelp, nullptr);
  }
}

TEST_F(ManagerTest, ButtonsShowTheirHelpWhileThePointerIsOverThem) {
  open({100});
  TAVView *group = view(TimelineGroupToClipButtonCallback);
  // Mouse positions go in as fractions of the 800 by 600 screen; this one is 5 units inside the
  // button's corner.
  const TAVPoint over = TAVPoint_create((group->frame.x + 5) / 800, (group->frame.y + 5) / 600);
  TAVDocument_mouseMoveM(doc, over, 0);
  ASSERT_NE(doc->contexthelp.message, nullptr);
  EXPECT_STREQ(doc->contexthelp.message, "group frames to clip");
  // A spot near the screen's edge, away from the button, must take the message away again.
  TAVDocument_mouseMoveM(doc, TAVPoint_create(5.0f / 800, 590.0f / 600), 0);
  EXPECT_EQ(doc->contexthelp.message, nullptr);
}

TEST_F(ManagerTest, SharedFrameFollowsTheFirstViewBuilt) {
  TAVView *root = doc->timelineManagerView;
  ASSERT_NE(root, nullptr);
  TAVView *batch = view(BatchTemplateBtnCallback);
  ASSERT_NE(batch, nullptr);
  // New views are put at the front of the list, so the first one built is the last of the
  // manager's own. Its next pointer leads into the boot view's list, which the screens share.
  EXPECT_EQ(batch->next, doc->bootView->subviews);
  int own = 0;
  // Counts up to the point where the shared views begin. The number below has to change whenever
  // the manager gains or loses a view of its own.
  for (TAVView *v = root->subviews; v && v != doc->bootView->subviews; v = v->next) ++own;
  EXPECT_EQ(own, 21);
  EXPECT_EQ(root->subviews->callback, ReverseFrameOrderButtonCallback) << "the last built comes first";
}

}  // namespace
}  // namespace tltest

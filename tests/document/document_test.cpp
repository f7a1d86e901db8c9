// The document record and its screens: start state, the shared frame spliced into the
// four tabs, awakening, transitions and navigation, menu commands and their enable
// rules, the clock, zoom and scroll, keys and key focus.
#include <math.h>
#include <set>
#include <string.h>

#include "document/document_fixture.h"
#include "document/screens.h"
#include "project/project.h"
#include "media/movie.h"
#include "media/player.h"
#include "image/image.h"
#include <GL/gl.h>
#include <GL/glext.h>

using namespace doctest;

namespace {

// Follows the next links from the first child. Tabs share the tail of one list, so a bad splice
// could close it into a ring; the cap of 1000 turns that into a failed size check instead of an
// endless loop.
std::vector<TAVView *> childList(TAVView *root) {
  std::vector<TAVView *> list;
  for (TAVView *v = root->subviews; v && list.size() < 1000; v = v->next) list.push_back(v);
  return list;
}

// The children of bootView serve as the reference list. The tests below compare raw pointers
// against it, so a copy of a shared view with equal contents would still count as a failure.
std::vector<TAVView *> sharedViews(TAVDocument *doc) { return childList(doc->bootView); }

// ---- start state ----

TEST_F(DocumentTest, StartStateShowsTheStartScreen) {
  EXPECT_EQ(doc->currentInterface, TAV_INTERFACE_SPLASH);
  EXPECT_EQ(doc->rootView, doc->splashView);
  EXPECT_EQ(doc->keyFocusView, doc->splashView);
  // No transition has begun yet, but its target already points at the start screen. An unknown
  // interface number leaves this field as it was, so it has to hold a real root from the
  // beginning.
  EXPECT_EQ(doc->transition.to, doc->splashView);
  EXPECT_EQ(doc->project, nullptr);
  EXPECT_EQ(doc->camera, nullptr);
  EXPECT_EQ(doc->transition.enabled, 0u);
  EXPECT_EQ(doc->openAutosave, 0);
  EXPECT_STREQ(doc->workspace, workspace.path().c_str());
  EXPECT_STREQ(doc->trashFolder, trash.path().c_str());
}

// The values are widened to double so that one loop can compare integers and floats alike.
// Expectations such as 0.8f and 0.3f keep the suffix because a float widened to double differs
// from the double literal 0.8 by more than the comparison allows. The timelapse rows agree with
// each other: 86400 seconds divided by a 1 second period gives 86400 snaps.
TEST_F(DocumentTest, StartValuesOfTheFieldTable) {
  struct Row {
    const char *field;
    double actual, expected;
  } rows[] = {
      {"deleteFlag", (double)doc->deleteFlag, 1},
      {"progressRequestNum", (double)doc->progressRequestNum, 0},
      {"playback.currentFrameNumber", (double)doc->playback.currentFrameNumber, -1},
      {"playback.playing", (double)doc->playback.playing, 0},
      {"timeline.selectionStart", (double)doc->timeline.selectionStart, -1},
      {"timeline.selectionRange", (double)doc->timeline.selectionRange, 0},
      {"timeline.visibleTimeRange", (double)doc->timeline.visibleTimeRange, 1},
      {"timelineScale.position", doc->timelineScale.position, 1.0},
      {"timelineScale.percentVisible", doc->timelineScale.percentVisible, 1.0},
      {"volumeControl.position", doc->volumeControl.position, 0.8f},
      {"volumeControl.volume", doc->volumeControl.volume, 204.0},
      {"onionSkinning.enabled", (double)doc->onionSkinning.enabled, 1},
      {"onionSkinning.opacity", doc->onionSkinning.opacity, 0.3f},
      {"timelapse.intervalValue", (double)doc->timelapse.intervalValue, 1},
      {"timelapse.intervalUnits", (double)doc->timelapse.intervalUnits, 2},
      {"timelapse.durationValue", (double)doc->timelapse.durationValue, 24},
      {"timelapse.durationUnits", (double)doc->timelapse.durationUnits, 4},
      {"timelapse.timePeriodSecs", doc->timelapse.timePeriodSecs, 1.0},
      {"timelapse.stimePeriodSecs", doc->timelapse.stimePeriodSecs, 86400.0},
      {"timelapse.snapsTotal", (double)doc->timelapse.snapsTotal, 86400},
      {"timelapse.stampPos", (double)doc->timelapse.stampPos, 1},
      {"timelapse.stampColor", (double)doc->timelapse.stampColor, 1},
      {"timelapse.intervalX", doc->timelapse.intervalX, 48.0},
      {"timelapse.durationX", doc->timelapse.durationX, 286.0},
      {"frameEdit.colorID", (double)doc->frameEdit.colorID, 1},
      {"frameEdit.tool", (double)doc->frameEdit.tool, 4},
      {"frameEdit.lineWidth", (double)doc->frameEdit.lineWidth, 2},
  };
  for (const Row &r : rows) {
    // Names the row in a failure message, which would otherwise show the two numbers without the
    // field they belong to.
    SCOPED_TRACE(r.field);
    EXPECT_DOUBLE_EQ(r.actual, r.expected);
  }
  EXPECT_NE(doc->font, nullptr);
}

TEST_F(DocumentTest, CreateLoadsTheTwoEffectsInOrderAndClearsTheSoundFlags) {
  // Stops the test here if the count is wrong, since the lines below index both entries.
  ASSERT_EQ(gSound.fxPaths.size(), 2u);
  // Compares the end of the path, because the folder in front depends on where the resources lie.
  // The size test comes first so that the subtraction cannot wrap below zero for a short path.
  auto endsWith = [](const std::string &s, const std::string &tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  EXPECT_TRUE(endsWith(gSound.fxPaths[0], "/cameraShutter.wav")) << gSound.fxPaths[0];
  EXPECT_TRUE(endsWith(gSound.fxPaths[1], "/ripPaper.wav")) << gSound.fxPaths[1];
  EXPECT_FALSE(doc->sound_api.isRecording);
  EXPECT_FALSE(doc->sound_api.recordedSound);
  EXPECT_EQ(doc->sound_api.flasher, 0u);
}

// Works on a zeroed record without the fixture, so soundreference starts out null and the first
// setter call can be observed. The second setter passes a different object and must not replace
// the first, and neither must the full set from installTestSound. A table assembled from several
// setters therefore keeps one sound object for its operations.
TEST(DocumentSoundTable, FirstSetterStoresTheSoundObject) {
  TAVDocument *doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
  int first = 0, second = 0;
  set_sound_taskFX(doc, nullptr, &first);
  set_sound_startFX(doc, nullptr, &second);
  EXPECT_EQ(doc->sound_api.soundreference, &first);
  installTestSound(doc);
  EXPECT_EQ(doc->sound_api.soundreference, &first);
  EXPECT_NE(doc->sound_api.getDuration, nullptr);
  // The operation is called with the stored object, the way the document would do it. 1234 is the
  // fixed answer of the test's sound table, so getting it back shows that the right function
  // landed in this slot.
  EXPECT_EQ(doc->sound_api.getDuration(doc->sound_api.soundreference), 1234);
  // Plain free is enough: the record came from calloc and was not set up by the document's create
  // function.
  free(doc);
}

// ---- the shared frame ----

TEST_F(DocumentTest, SnapshotListHasItsOwnSixThenTheTwentyFiveShared) {
  // The tab's list is its own six views followed by the shared 25, 31 in total. The shared part is
  // one chain reached from several roots, not a copy per tab, so unlinking or reordering a shared
  // view in one tab changes the others as well.
  std::vector<TAVView *> shared = sharedViews(doc);
  ASSERT_EQ(shared.size(), 25u);
  std::vector<TAVView *> list = childList(doc->snapshotView);
  ASSERT_EQ(list.size(), 31u);
  std::set<TAVView *> sharedSet(shared.begin(), shared.end());
  // The own views come first in the list. If one of them were found in the shared set, the splice
  // would have happened at the wrong place even though the total is still 31.
  for (int i = 0; i < 6; i++) EXPECT_EQ(sharedSet.count(list[i]), 0u) << "own child " << i;
  for (int i = 0; i < 25; i++) EXPECT_EQ(list[6 + i], shared[i]) << "shared child " << i;
  // The last own child is the first one built: the live camera picture.
  EXPECT_FLOAT_EQ(list[5]->frame.x, 409);
  // Children are linked newest first, so index 5 is the earliest built of the six. The position
  // and width identify it without relying on a name.
  EXPECT_FLOAT_EQ(list[5]->frame.width, 381);
  // The shared list ends with the first shared view built, the capture tab.
  EXPECT_EQ(list.back()->callback, GotoSnapshotButtonCallback);
}

// The number of own views differs between tabs and is not fixed here; the last 25 entries are what
// must match, in the same order and by pointer.
TEST_F(DocumentTest, TheSameSharedObjectsAreReachedFromAllFourTabs) {
  std::vector<TAVView *> shared = sharedViews(doc);
  for (TAVView *root : {doc->timelapseView, doc->audioView, doc->timelineManagerView}) {
    std::vector<TAVView *> list = childList(root);
    // Without this check, list.end() - 25 would point before the start of a short list.
    ASSERT_GE(list.size(), 25u);
    std::vector<TAVView *> tail(list.end() - 25, list.end());
    EXPECT_EQ(tail, shared);
  }
}

// These two roots have to stay outside the splice. On the start screen the seven children are its
// own, so a shared view linked in by mistake would also show up as a larger count.
TEST_F(DocumentTest, StartScreenAndFrameEditorHaveNoSharedViews) {
  std::vector<TAVView *> shared = sharedViews(doc);
  std::set<TAVView *> sharedSet(shared.begin(), shared.end());
  for (TAVView *root : {doc->splashView, doc->frameEditView}) {
    for (TAVView *v : childList(root)) EXPECT_EQ(sharedSet.count(v), 0u);
  }
  EXPECT_EQ(childList(doc->splashView).size(), 7u);
}

// Counts AWAKE per view across a whole build with the document's own build order.
std::vector<std::pair<TAVView *, int>> gAwakeCounts;
// Keeps one counter per view and ignores events other than AWAKE. The first AWAKE adds an entry
// with 1 and a repeat raises it, so a view that was skipped has no entry at all and is read as 0
// by the loops in the test.
void countingCallback(TAVView *view, TAVEvent *event) {
  if (event->code != TAV_EVENT_AWAKE) return;
  for (auto &entry : gAwakeCounts)
    if (entry.first == view) {
      entry.second++;
      return;
    }
  gAwakeCounts.push_back({view, 1});
}

// The shared views hang under four tabs, so awakening each tab's whole list would reach them four
// times. The test rebuilds the screens from the real tables with counting callbacks, which checks
// the real build order without running the real awake code.
TEST_F(DocumentTest, EverySharedViewIsAwakenedExactlyOnce) {
  // The studio's own tables, every callback replaced by the counter.
  const TAVScreenSet *real = TAVScreen_defaultSet();
  std::vector<std::vector<TAVScreenRow>> copies;
  // Copies the rows before changing them, because the default tables belong to the program and the
  // fixture's own document uses them too. The returned table points into the copy, so copies has
  // to outlive the build.
  auto counted = [&](const TAVScreenTable &t) {
    copies.emplace_back(t.rows, t.rows + t.count);
    for (TAVScreenRow &r : copies.back()) r.callback = countingCallback;
    return TAVScreenTable{countingCallback, copies.back().data(), t.count};
  };
  // Room for the seven tables is taken in advance, so the outer vector does not reallocate while
  // earlier tables already point at rows inside it.
  copies.reserve(7);
  TAVScreenSet set = {counted(real->boot),      counted(real->splash), counted(real->snapshot),
                      counted(real->timelapse), counted(real->audio),  counted(real->frameEdit),
                      counted(real->manager)};
  TAVDocument *other = (TAVDocument *)calloc(1, sizeof(TAVDocument));
  // The counter list is a global and would otherwise carry over entries from an earlier build.
  gAwakeCounts.clear();
  TAVDocument_buildScreens(other, &set);

  std::vector<TAVView *> shared = sharedViews(other);
  ASSERT_EQ(shared.size(), 25u);
  for (TAVView *v : shared) {
    // Stays 0 when the view has no entry, so a missed AWAKE fails the same check as a doubled one.
    int count = 0;
    for (auto &entry : gAwakeCounts)
      if (entry.first == v) count = entry.second;
    EXPECT_EQ(count, 1) << "shared view at x=" << v->frame.x << " y=" << v->frame.y;
  }
  // And the tabs' own children were awakened too, once each.
  for (TAVView *v : childList(other->snapshotView)) {
    // The snapshot list runs on into the shared chain, so this loop covers the tab's own children
    // and meets the shared ones a second time, with the same expected count.
    int count = 0;
    for (auto &entry : gAwakeCounts)
      if (entry.first == v) count = entry.second;
    EXPECT_EQ(count, 1);
  }
  free(other);  // the trees live on, as they do in the studio
}

// Reads the shared list from its end because the views built first stand last. The tab buttons
// were built first, which puts the capture tab at the very end and the other three before it.
TEST_F(DocumentTest, TabButtonsGetTheirHelpTextsWhenAwakened) {
  std::vector<TAVView *> shared = sharedViews(doc);
  std::vector<std::string> help;
  for (auto it = shared.rbegin(); it != shared.rend() && help.size() < 4; ++it)
    help.push_back((*it)->contextHelp ? (*it)->contextHelp : "");
  EXPECT_EQ(help, (std::vector<std::string>{"capture frames", "add audio", "timelapse",
                                             "manage timeline"}));
}

// ---- transitions ----

TEST_F(DocumentTest, TransitionLastsTwentyStepsAndEndsOnTheTarget) {
  // The switch has two phases. BeginTransition sets the target and moves the key focus at once,
  // while currentInterface becomes the transition marker and rootView stays on the old screen. The
  // last animation step then installs the new root and records the previous interface.
  BeginTransition(TAV_INTERFACE_SNAPSHOT, doc, TAV_TRANSITION_FLIP);
  EXPECT_EQ(doc->currentInterface, TAV_INTERFACE_TRANSITION);
  EXPECT_EQ(doc->rootView, doc->splashView);  // pointer events still go to the old screen
  EXPECT_EQ(doc->transition.from, doc->splashView);
  EXPECT_EQ(doc->transition.to, doc->snapshotView);
  EXPECT_EQ(doc->keyFocusView, doc->snapshotView);
  int continuing = 0;
  while (TAVDocument_animate(doc)) continuing++;
  // The animate call returns nonzero while there is more to do. Twenty steps therefore give 19
  // nonzero results, and the twentieth, which finishes the switch, returns 0 and ends the loop.
  EXPECT_EQ(continuing, 19);
  EXPECT_EQ(doc->currentInterface, TAV_INTERFACE_SNAPSHOT);
  EXPECT_EQ(doc->rootView, doc->snapshotView);
  EXPECT_EQ(doc->previousInterface, TAV_INTERFACE_SPLASH);
  EXPECT_EQ(doc->lastClicked, TAV_CLICKED_NONE);
  // A late timer call after the end must be harmless and must again report that nothing is
  // running.
  EXPECT_EQ(TAVDocument_animate(doc), 0);
}

TEST_F(DocumentTest, BeginTransitionAsksForMenusAndTheAnimationTimer) {
  BeginTransition(TAV_INTERFACE_MANAGER, doc, TAV_TRANSITION_IMMEDIATE);
  // Exactly two requests are expected, in this order. The size check also protects the two index
  // accesses below.
  ASSERT_EQ(gRequests.size(), 2u);
  EXPECT_EQ(gRequests[0].code, TAV_REQUEST_UPDATE_MENUS);
  EXPECT_EQ(gRequests[1].code, TAV_REQUEST_ANIMATION_TIMER);
  // The timer request carries a rate of 30 as text. Using std::to_string on the same float gives
  // the same six decimals, "30.000000", so the strings can be compared directly.
  EXPECT_EQ(gRequests[1].text, std::to_string(30.0f));
}

// The second click arrives while the first switch is still running and the old root still receives
// pointer events, so it hits the same tab button again. lastClicked is what marks the switch as
// already asked for. Without such a guard the microphone would be opened twice and the timer
// requested twice.
TEST_F(DocumentTest, DoubleClickOnTheAudioTabStartsOneTransition) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  gRequests.clear();
  gSound.calls.clear();
  clickAt(551, 583);
  EXPECT_EQ(doc->lastClicked, TAV_CLICKED_AUDIO);
  clickAt(551, 583);
  EXPECT_EQ(countRequests(TAV_REQUEST_ANIMATION_TIMER), 1);
  EXPECT_EQ(std::count(gSound.calls.begin(), gSound.calls.end(), "init_mic"), 1);
  EXPECT_EQ(doc->transition.to, doc->audioView);
  finishTransition();
  EXPECT_EQ(doc->currentInterface, TAV_INTERFACE_AUDIO);
}

TEST_F(DocumentTest, ClickOnTheCurrentTabDoesNothing) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  gRequests.clear();
  // This point lies on the capture tab, which is the tab already shown. Starting a transition here
  // would turn the card from a screen to itself.
  clickAt(451, 583);
  EXPECT_EQ(countRequests(TAV_REQUEST_ANIMATION_TIMER), 0);
  EXPECT_EQ(doc->transition.enabled, 0u);
}

// Covers three ways to a disabled tab: the menu item is greyed, a click is ignored, and a direct
// BeginTransition is redirected to the default tab instead of being refused. Code that calls
// BeginTransition must therefore not assume that it arrives where it asked.
TEST_F(DocumentTest, DisabledAudioTabIsIgnoredAndForcedSwitchesGoToTheDefaultTab) {
  goTo(TAV_INTERFACE_MANAGER);
  TAVPreferences prefs = doc->preferences;
  // Clears a single bit and leaves the other tabs enabled. Menu tag 27 belongs to the audio tab
  // and 28 to timelapse, so one must turn false while its neighbour stays true.
  prefs.enabledTabs = TAV_TAB_ALL & ~TAV_TAB_AUDIO;
  TAVDocument_changeINIFile(doc, prefs);
  EXPECT_EQ(doc->transition.enabled, 0u);  // the manager tab is still enabled

  EXPECT_FALSE(TAVDocument_menuEnabled(doc, 27));
  EXPECT_TRUE(TAVDocument_menuEnabled(doc, 28));
  gRequests.clear();
  clickAt(551, 583);
  EXPECT_EQ(countRequests(TAV_REQUEST_ANIMATION_TIMER), 0);

  BeginTransition(TAV_INTERFACE_AUDIO, doc, TAV_TRANSITION_IMMEDIATE);
  EXPECT_EQ(doc->transition.to, doc->snapshotView);
  finishTransition();
  EXPECT_EQ(doc->currentInterface, TAV_INTERFACE_SNAPSHOT);
}

// When new preferences disable the tab on screen, the document cannot stay there. Default tab 3
// stands for timelapse, so the switch goes there, without a flip, and starts inside the
// preferences call itself.
TEST_F(DocumentTest, UncheckingTheShownTabMovesToTheDefaultTabAtOnce) {
  goTo(TAV_INTERFACE_AUDIO);
  TAVPreferences prefs = doc->preferences;
  prefs.enabledTabs &= ~TAV_TAB_AUDIO;
  prefs.defaultTab = 3;
  gRequests.clear();
  TAVDocument_changeINIFile(doc, prefs);
  // The menu update has to come first among the requests, since the enable rules changed together
  // with the preferences.
  EXPECT_EQ(gRequests.front().code, TAV_REQUEST_UPDATE_MENUS);
  EXPECT_EQ(doc->transition.enabled, 1u);
  EXPECT_EQ(doc->transition.to, doc->timelapseView);
  EXPECT_EQ(doc->transition.type, (unsigned)TAV_TRANSITION_IMMEDIATE);
}

// Recording must stop before the microphone is closed, and the vector comparison checks that
// order. The log is cleared after entering the tab so that the init_mic from the way in does not
// appear.
TEST_F(DocumentTest, LeavingTheAudioTabStopsRecordingAndClosesTheMicrophone) {
  goTo(TAV_INTERFACE_AUDIO);
  doc->sound_api.isRecording = true;
  gSound.calls.clear();
  goTo(TAV_INTERFACE_MANAGER);
  EXPECT_FALSE(doc->sound_api.isRecording);
  std::vector<std::string> expected = {"stopRecording", "end_mic"};
  EXPECT_EQ(gSound.calls, expected);
}

TEST_F(DocumentTest, LeavingTimelapseEndsARunningCapture) {
  goTo(TAV_INTERFACE_TIMELAPSE);
  // Set by hand to stand for a running capture. Leaving the tab has to clear it, or the countdown
  // in the tick would go on while another screen is shown.
  doc->timelapse.inProgress = 1;
  goTo(TAV_INTERFACE_SNAPSHOT);
  EXPECT_EQ(doc->timelapse.inProgress, 0);
}

// Tool and grid are changed to values other than their defaults so that the reset is visible: the
// tool goes back to 4, the value it has at start-up, and the grid goes off.
TEST_F(DocumentTest, LeavingTheFrameEditorResetsToolAndGrid) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  goTo(TAV_INTERFACE_FRAME_EDIT, TAV_TRANSITION_SLIDE_DOWN);
  EXPECT_EQ(doc->currentInterface, TAV_INTERFACE_FRAME_EDIT);
  doc->frameEdit.tool = 2;
  doc->playback.gridEnabled = 1;
  goTo(TAV_INTERFACE_SNAPSHOT, TAV_TRANSITION_SLIDE_UP);
  EXPECT_EQ(doc->frameEdit.tool, 4);
  EXPECT_EQ(doc->playback.gridEnabled, 0);
  EXPECT_EQ(doc->previousInterface, TAV_INTERFACE_FRAME_EDIT);
}

// The audio screen was entered, with its microphone and pictures, but never became the root. A
// second BeginTransition must run its leave steps at once, because the normal end of the
// transition would only deal with the snapshot and manager screens.
TEST_F(DocumentTest, AnInterruptedSwitchLeavesItsAbandonedTarget) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  gSound.calls.clear();
  BeginTransition(TAV_INTERFACE_AUDIO, doc, TAV_TRANSITION_FLIP);
  // Proves that the pictures were really loaded; otherwise the later check for 0 would pass
  // without anything having been freed.
  ASSERT_NE(TAVGlobal.audioNormal, 0u) << "screen artwork missing from the resource folder";
  TAVDocument_animate(doc);
  BeginTransition(TAV_INTERFACE_MANAGER, doc, TAV_TRANSITION_IMMEDIATE);
  EXPECT_EQ(doc->transition.from, doc->snapshotView);  // still the screen shown
  EXPECT_EQ(doc->transition.to, doc->timelineManagerView);
  // stopRecording is expected although no recording was started here. The leave step calls it
  // regardless, so the sound object has to accept a stop while idle.
  std::vector<std::string> expected = {"init_mic", "stopRecording", "end_mic"};
  EXPECT_EQ(gSound.calls, expected);  // the microphone does not stay open
  EXPECT_EQ(TAVGlobal.audioNormal, 0u);
  // The snapshot pictures must survive the interruption because that screen is still the one being
  // turned away from. They go when the second transition ends, as the checks at the bottom show.
  EXPECT_NE(TAVGlobal.snapshotNormal, 0u);
  finishTransition();
  EXPECT_EQ(doc->currentInterface, TAV_INTERFACE_MANAGER);
  EXPECT_EQ(TAVGlobal.snapshotNormal, 0u);
  EXPECT_NE(TAVGlobal.managerNormal, 0u);
}

// Here the abandoned target and the new target are the same screen. Running the abandoned screen's
// leave steps without comparing the two would free the pictures that the new transition is about
// to draw.
TEST_F(DocumentTest, InterruptingWithTheSameTargetKeepsItsPictures) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  BeginTransition(TAV_INTERFACE_MANAGER, doc, TAV_TRANSITION_FLIP);
  uint32_t manager = TAVGlobal.managerNormal;
  ASSERT_NE(manager, 0u) << "screen artwork missing from the resource folder";
  BeginTransition(TAV_INTERFACE_MANAGER, doc, TAV_TRANSITION_IMMEDIATE);
  EXPECT_EQ(TAVGlobal.managerNormal, manager);
  finishTransition();
  EXPECT_EQ(doc->currentInterface, TAV_INTERFACE_MANAGER);
  EXPECT_EQ(TAVGlobal.managerNormal, manager);
}

TEST_F(DocumentTest, UnknownTargetKeepsThePreviousDestination) {
  goTo(TAV_INTERFACE_MANAGER);
  // Interface 9 does not exist. The earlier target, the manager, stays in place, so the transition
  // runs from the screen to itself and ends where it began instead of on a null root.
  BeginTransition(9, doc, TAV_TRANSITION_IMMEDIATE);
  EXPECT_EQ(doc->transition.to, doc->timelineManagerView);
  finishTransition();
  EXPECT_EQ(doc->currentInterface, TAV_INTERFACE_MANAGER);
}

// During a transition both screens are drawn, so the pictures of both must be loaded at the same
// time. The new set is loaded at the beginning and the old set is freed at the end; freeing
// earlier would leave the old screen without artwork.
TEST_F(DocumentTest, ArtworkIsLoadedOnEntryAndFreedWhenLeft) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  ASSERT_NE(TAVGlobal.snapshotNormal, 0u) << "screen artwork missing from the resource folder";
  EXPECT_NE(TAVGlobal.snapshotActive, 0u);
  EXPECT_NE(TAVGlobal.snapshotHover, 0u);
  BeginTransition(TAV_INTERFACE_MANAGER, doc, TAV_TRANSITION_IMMEDIATE);
  EXPECT_NE(TAVGlobal.managerNormal, 0u);
  EXPECT_NE(TAVGlobal.snapshotNormal, 0u);  // kept while the transition still draws it
  finishTransition();
  EXPECT_EQ(TAVGlobal.snapshotNormal, 0u);
  EXPECT_EQ(TAVGlobal.snapshotActive, 0u);
  EXPECT_EQ(TAVGlobal.snapshotHover, 0u);
  EXPECT_NE(TAVGlobal.managerNormal, 0u);
}

// The first draw does the one-time loading for the start screen. If a switch has already loaded
// another screen's pictures, that step must leave their texture names alone; the equal name at the
// end shows that they were neither cleared nor loaded again.
TEST_F(DocumentTest, FirstDrawLoadsTheStartScreenAndKeepsPicturesAlreadyLoaded) {
  ASSERT_EQ(TAVGlobal.initialized, 0);
  goTo(TAV_INTERFACE_SNAPSHOT);  // a switch before anything was drawn
  uint32_t snapshot = TAVGlobal.snapshotNormal;
  ASSERT_NE(snapshot, 0u) << "screen artwork missing from the resource folder";
  TAVDocument_draw(doc);
  EXPECT_EQ(TAVGlobal.initialized, 1);
  EXPECT_NE(TAVGlobal.splashNormal, 0u);
  EXPECT_EQ(TAVGlobal.snapshotNormal, snapshot);
}

// The old and the new root are the same, so freeing the old screen's pictures at the end would
// remove the ones still on display.
TEST_F(DocumentTest, SameRootTransitionFreesNoPictures) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  ASSERT_NE(TAVGlobal.snapshotNormal, 0u) << "screen artwork missing from the resource folder";
  uint32_t before[3] = {TAVGlobal.snapshotNormal, TAVGlobal.snapshotActive, TAVGlobal.snapshotHover};
  goTo(TAV_INTERFACE_SNAPSHOT);
  EXPECT_EQ(TAVGlobal.snapshotNormal, before[0]);
  EXPECT_EQ(TAVGlobal.snapshotActive, before[1]);
  EXPECT_EQ(TAVGlobal.snapshotHover, before[2]);
}

// Which root a flip draws at a given value: the roots' draw events are watched.
std::vector<TAVView *> gDrawn;
// Runs in parallel with gWatched: slot i holds the original callback of the view in slot i. Unused
// slots are null and cannot match a real view.
TAVViewCallback gChained[8];
TAVView *gWatched[8];
// Notes a draw event and then hands the event on to the original callback, so the screen still
// behaves as usual while it is being watched.
void watchingCallback(TAVView *view, TAVEvent *event) {
  for (int i = 0; i < 8; i++)
    if (gWatched[i] == view) {
      if (event->code == TAV_EVENT_DRAW) gDrawn.push_back(view);
      gChained[i](view, event);
      return;
    }
}

// Sets the transition value by hand instead of stepping the animation, which allows values right
// beside the switch point. At 0.49 the old root is drawn and at 0.5 the new one, so the halfway
// value itself belongs to the new screen.
TEST_F(DocumentTest, FlipShowsTheOldScreenBelowHalfAndTheNewOneFromHalf) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  BeginTransition(TAV_INTERFACE_MANAGER, doc, TAV_TRANSITION_FLIP);
  TAVView *roots[2] = {doc->snapshotView, doc->timelineManagerView};
  for (int i = 0; i < 2; i++) {
    gWatched[i] = roots[i];
    gChained[i] = roots[i]->callback;
    roots[i]->callback = watchingCallback;
  }
  struct Case {
    float value;
    TAVView *expected;
  } cases[] = {{0.1f, doc->snapshotView}, {0.49f, doc->snapshotView},
               {0.5f, doc->timelineManagerView}, {0.9f, doc->timelineManagerView}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    gDrawn.clear();
    doc->transition.value = c.value;
    TAVDocument_draw(doc);
    // One entry means that one root was drawn in this frame. Two would mean that both sides of the
    // card were painted.
    ASSERT_EQ(gDrawn.size(), 1u);
    EXPECT_EQ(gDrawn[0], c.expected);
  }
  // The roots belong to the document, which lives on after this loop, so their own callbacks are
  // put back. The watch slots are globals and are cleared for later tests.
  for (int i = 0; i < 2; i++) roots[i]->callback = gChained[i];
  for (int i = 0; i < 2; i++) gWatched[i] = nullptr;
}

// The draw raises the value to 1, so the next animation step already finishes, where the flip
// needs twenty. The value is checked after the draw and before the step to show which of the two
// moves it.
TEST_F(DocumentTest, ImmediateTransitionIsCompleteAfterOneDrawAndOneStep) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  BeginTransition(TAV_INTERFACE_MANAGER, doc, TAV_TRANSITION_IMMEDIATE);
  TAVDocument_draw(doc);
  EXPECT_FLOAT_EQ(doc->transition.value, 1.0f);
  EXPECT_EQ(TAVDocument_animate(doc), 0);
  EXPECT_EQ(doc->currentInterface, TAV_INTERFACE_MANAGER);
}

TEST_F(DocumentTest, TransitionHandsTheKeyFocusToTheTarget) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  // Any non-null text will do. It belongs to the old screen, so BeginTransition has to drop it at
  // once and not wait for the end.
  doc->contexthelp.message = (char *)"help";
  BeginTransition(TAV_INTERFACE_AUDIO, doc, TAV_TRANSITION_IMMEDIATE);
  EXPECT_EQ(doc->keyFocusView, doc->audioView);
  EXPECT_EQ(doc->contexthelp.message, nullptr);
}

// ---- project buttons and closing ----

class ProjectDocumentTest : public DocumentTest {
protected:
  // The base SetUp runs first because it provides the document and the workspace used here. The
  // project is then put straight into the document, without the open path, so tests begin on the
  // start screen with a project attached. After the start screen has closed it, use doc->project
  // and not the old real pointer.
  void SetUp() override {
    DocumentTest::SetUp();
    std::string folder = workspace.file("Film");
    real = TAVProject_create("Film", folder.c_str(), 640, 480);
    ASSERT_NE(real, nullptr);
    TAVProject_addClip(real);
    doc->project = real;
  }
  TAVProject *real = nullptr;
};

// The save check is sent because the project is modified. The scripted answer 1 means Cancel, and
// the close must then stop before a transition begins, since arriving at the start screen is what
// closes the project.
TEST_F(ProjectDocumentTest, CloseWithUnsavedChangesAndCancelKeepsTheProject) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  real->modified = 1;
  gScript.cancelSaveCheck = 1;
  gRequests.clear();
  clickAt(18, 585);  // the close button
  EXPECT_EQ(countRequests(TAV_REQUEST_SAVE_CHECK), 1);
  EXPECT_EQ(countRequests(TAV_REQUEST_UPDATE_RECENT_MENU), 0);  // no list file: nothing re-read
  EXPECT_EQ(doc->transition.enabled, 0u);
  EXPECT_EQ(doc->project, real);
}

TEST_F(ProjectDocumentTest, CloseButtonFlipsToTheStartScreenWhichClosesTheProject) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  // An unmodified project is closed without asking, so the save check must not appear among the
  // requests.
  real->modified = 0;
  gRequests.clear();
  clickAt(18, 585);
  EXPECT_EQ(countRequests(TAV_REQUEST_SAVE_CHECK), 0);
  EXPECT_EQ(doc->lastClicked, TAV_CLICKED_CLOSE);
  EXPECT_EQ(doc->transition.type, (unsigned)TAV_TRANSITION_FLIP);
  // The old screen is still drawn during the flip and uses the project, so closing has to wait
  // until the start screen has been reached.
  EXPECT_EQ(doc->project, real);  // still open while the card turns
  finishTransition();
  EXPECT_EQ(doc->currentInterface, TAV_INTERFACE_SPLASH);
  EXPECT_EQ(doc->project, nullptr);
  EXPECT_EQ(doc->camera, nullptr);
  EXPECT_EQ(doc->timeline.selectionStart, -1);  // no selection, as at start-up
  EXPECT_EQ(doc->playback.currentFrameNumber, -1);
}

TEST_F(ProjectDocumentTest, CloseRereadsTheRecentListEvenWhenCancelled) {
  // With a list file present, the recent list is read again on closing, even if the user cancels.
  // The earlier cancel test has no such file and expects no update request, so the two tests
  // together cover both cases. Menu tag 15 takes the same path as the close button.
  daxtest::writeFile(workspace.file("projects.recent"), "\n\n\n\n\n\n\n");
  goTo(TAV_INTERFACE_SNAPSHOT);
  real->modified = 1;
  gScript.cancelSaveCheck = 1;
  gRequests.clear();
  menuSwitch(doc, 15);
  EXPECT_EQ(countRequests(TAV_REQUEST_SAVE_CHECK), 1);
  EXPECT_EQ(countRequests(TAV_REQUEST_UPDATE_RECENT_MENU), 1);
  EXPECT_EQ(doc->project, real);
}

TEST_F(ProjectDocumentTest, ProjectButtonsSendTheirRequests) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  doc->timelapse.inProgress = 1;
  gRequests.clear();
  clickAt(52, 585);  // import
  EXPECT_EQ(countRequests(TAV_REQUEST_IMPORT), 1);
  EXPECT_EQ(doc->timelapse.inProgress, 0);
  // The import click has just cleared the flag, so it is set again to show that the share button
  // clears it too.
  doc->timelapse.inProgress = 1;
  clickAt(83, 585);  // share
  EXPECT_EQ(countRequests(TAV_REQUEST_SHARE_DIALOG), 1);
  EXPECT_EQ(doc->timelapse.inProgress, 0);
}

// One flat-coloured 640 x 480 JPEG in the project's Images folder.
void writeFrameImage(const std::string &path, uint8_t r, uint8_t g, uint8_t b) {
  // Builds the picture in memory with the alpha byte first, then red, green and blue. A failed
  // ASSERT returns from this helper alone, and the calling test goes on to its own checks.
  GWorldPtr pixels = nullptr;
  TAV_createGWorldWithSize(&pixels, 640, 480);
  ASSERT_NE(pixels, nullptr);
  for (int y = 0; y < 480; y++) {
    // Each row starts at a multiple of the row bytes, which may be larger than 640 * 4 if rows are
    // padded.
    uint8_t *row = TAV_getGWorldBaseAddr(pixels) + y * TAV_getGWorldRowBytes(pixels);
    for (int x = 0; x < 640; x++) {
      row[4 * x] = 255;
      row[4 * x + 1] = r;
      row[4 * x + 2] = g;
      row[4 * x + 3] = b;
    }
  }
  ASSERT_EQ(TAV_saveGWorldToFile(&pixels, path.c_str()), 0);
  TAV_deleteGWorld(&pixels);
}

// Reads the whole texture back and returns its centre pixel as RGBA. For 640 x 480 that is pixel
// 240 * 640 + 320 = 153920, at byte 615680. Width and height must match the texture, because
// glGetTexImage writes the full image into the buffer. A GL context has to be current.
void textureColour(unsigned int texture, int width, int height, uint8_t rgba[4]) {
  std::vector<uint8_t> buffer((size_t)width * height * 4);
  glBindTexture(GL_TEXTURE_RECTANGLE, texture);
  glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
  glBindTexture(GL_TEXTURE_RECTANGLE, 0);
  memcpy(rgba, &buffer[((size_t)(height / 2) * width + width / 2) * 4], 4);
}

// Two frames of 500 and 250 ms make a movie of 750 ms. The tick must take this length from the
// movie, write it into the project and the clip, and derive the visible range from it: 0.5 * 750 =
// 375.
TEST_F(ProjectDocumentTest, TickRefreshesLengthsAndTheViewerPicture) {
  std::string images = workspace.file("Film/Images");
  ASSERT_EQ(daxtest::run("mkdir -p '" + images + "'"), 0);
  writeFrameImage(images + "/Image00011.jpg", 230, 20, 20);
  writeFrameImage(images + "/Image00012.jpg", 20, 20, 230);
  TAVProject_appendFrame(real, 500, 0, "Image00011.jpg", "Image00011.jpg", "", 0, nullptr, nullptr,
                         "", 0, 0, nullptr);
  TAVProject_appendFrame(real, 250, 0, "Image00012.jpg", "Image00012.jpg", "", 0, nullptr, nullptr,
                         "", 0, 0, nullptr);
  // The movie draws into this context and the document reads from it, so both are given the same
  // one before the first tick.
  TAVVisualContext *context = TAVVisualContext_create();
  TAVMovie_setVisualContext(real->movie->movie, context);
  doc->playback.textureContext = context;
  goTo(TAV_INTERFACE_SNAPSHOT);

  real->runtime = 0;  // the movie, not the record, decides the lengths
  real->firstClip->runtime = 0;
  doc->timelineScale.percentVisible = 0.5f;
  TAVDocument_tick(doc);
  EXPECT_EQ(real->runtime, 750);
  EXPECT_EQ(real->firstClip->runtime, 750);
  EXPECT_EQ(doc->timeline.visibleTimeRange, 375);
  unsigned int first = doc->playback.playTexture;
  ASSERT_NE(first, 0u);
  uint8_t rgba[4];
  textureColour(first, 640, 480, rgba);
  // JPEG does not keep colours exactly, so 230 is tested as above 180 and 20 as below 80.
  EXPECT_GT(rgba[0], 180);
  EXPECT_LT(rgba[2], 80);

  // Time 600 lies in the second frame, which runs from 500 to 750, so the picture must change from
  // red to blue.
  TAVMovie_setTime(real->movie->movie, 600);
  TAVDocument_tick(doc);
  EXPECT_EQ(doc->playback.playTexture, first);  // same size: copied in place
  textureColour(first, 640, 480, rgba);
  EXPECT_LT(rgba[0], 80);
  EXPECT_GT(rgba[2], 180);

  // The document's pointer is cleared before the context is destroyed, so that no later use of the
  // document finds it there.
  doc->playback.textureContext = nullptr;
  TAVVisualContext_destroy(context);
}

// ---- menu commands ----

TEST_F(ProjectDocumentTest, MenuEnableRulesFollowTheScreen) {
  struct Case {
    int tag;
    bool onStart, onTab, inEditor;
  } cases[] = {
      {4, false, true, false},  {6, false, true, false},  {13, false, true, true},
      {16, false, true, false}, {22, false, true, true},  {25, false, true, false},
      {27, false, true, true},  {32, false, true, true},  {39, false, true, false},
      {40, false, true, true},  {42, false, true, false}, {45, false, true, true},
      {99, true, true, true},
  };
  // The screens are visited in order, since the editor is entered from a tab. A project is
  // attached on all three, so the differences come from the screen alone. Tag 99 has no rule and
  // counts as enabled everywhere.
  for (int screen = 0; screen < 3; screen++) {
    if (screen == 1) goTo(TAV_INTERFACE_SNAPSHOT);
    if (screen == 2) goTo(TAV_INTERFACE_FRAME_EDIT, TAV_TRANSITION_SLIDE_DOWN);
    for (const Case &c : cases) {
      SCOPED_TRACE("tag " + std::to_string(c.tag) + " screen " + std::to_string(screen));
      bool expected = screen == 0 ? c.onStart : screen == 1 ? c.onTab : c.inEditor;
      EXPECT_EQ(TAVDocument_menuEnabled(doc, c.tag) != 0, expected);
    }
  }
}

TEST_F(ProjectDocumentTest, MenuCommandsSendTheirRequests) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  struct Case {
    int tag, request;
  } cases[] = {{36, TAV_REQUEST_YOUTUBE},
               {39, TAV_REQUEST_OPEN_GETTING_STARTED},
               {40, TAV_REQUEST_OPEN_FAQ},
               {45, TAV_REQUEST_CREATUBBLES},
               {16, TAV_REQUEST_IMPORT},
               {14, TAV_REQUEST_SAVE_AS}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tag);
    // Cleared for each command, so a request left by the one before cannot satisfy the count.
    gRequests.clear();
    menuSwitch(doc, c.tag);
    EXPECT_EQ(countRequests(c.request), 1);
  }
  gRequests.clear();
  menuSwitch(doc, 30);  // no camera: nothing to choose
  EXPECT_EQ(countRequests(TAV_REQUEST_SELECT_CAMERA), 0);
}

TEST_F(DocumentTest, NewProjectFromTheMenuFlipsToTheDefaultTab) {
  TAVPreferences prefs = doc->preferences;
  // Default tab 4 is the manager, which differs from the usual default. Arriving there shows that
  // the preference was used and not a fixed screen.
  prefs.defaultTab = 4;
  TAVDocument_changeINIFile(doc, prefs);
  gRequests.clear();
  menuSwitch(doc, 4);  // the dialog is cancelled: nothing to open
  EXPECT_EQ(countRequests(TAV_REQUEST_NEW_PROJECT), 1);
  EXPECT_EQ(doc->transition.enabled, 0u);

  // The folder's last part becomes the project name and also names the file inside it: Puppets
  // gives Puppets/Puppets.dax.
  gScript.newProjectPath = workspace.file("Puppets");
  menuSwitch(doc, 4);
  ASSERT_NE(doc->project, nullptr);
  EXPECT_STREQ(doc->project->name, "Puppets");
  EXPECT_EQ(doc->transition.type, (unsigned)TAV_TRANSITION_FLIP);
  finishTransition();
  EXPECT_EQ(doc->currentInterface, TAV_INTERFACE_MANAGER);
  std::string bytes;
  EXPECT_TRUE(daxtest::readFile(workspace.file("Puppets/Puppets.dax"), bytes));
  // The recent list now leads with the new project.
  EXPECT_EQ(std::string(doc->recentProjects[0]), workspace.file("Puppets"));
}

// The two mirror menus each toggle one bit of reflectFlag, 32 the value 1 and 33 the value 2. The
// sequence runs 0, 1, 3, 2, so switching one direction off leaves the other on.
TEST_F(ProjectDocumentTest, MirrorAndOnionSkinMenusToggleTheirFlags) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  menuSwitch(doc, 32);
  EXPECT_EQ(doc->playback.reflectFlag, 1);
  menuSwitch(doc, 33);
  EXPECT_EQ(doc->playback.reflectFlag, 3);
  menuSwitch(doc, 32);
  EXPECT_EQ(doc->playback.reflectFlag, 2);
  menuSwitch(doc, 29);
  EXPECT_EQ(doc->onionSkinning.enabled, 0);
  menuSwitch(doc, 29);
  EXPECT_EQ(doc->onionSkinning.enabled, 1);
}

TEST_F(ProjectDocumentTest, TabMenusSwitchUnlessCurrent) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  gRequests.clear();
  // Tag 41 is the capture tab, which is already shown, so no transition starts. Each later switch
  // is finished before the next command, since that command would otherwise interrupt it.
  menuSwitch(doc, 41);
  EXPECT_EQ(doc->transition.enabled, 0u);
  menuSwitch(doc, 28);
  EXPECT_EQ(doc->transition.to, doc->timelapseView);
  finishTransition();
  menuSwitch(doc, 42);
  finishTransition();
  EXPECT_EQ(doc->currentInterface, TAV_INTERFACE_MANAGER);
  menuSwitch(doc, 27);
  finishTransition();
  EXPECT_EQ(doc->currentInterface, TAV_INTERFACE_AUDIO);
}

TEST_F(ProjectDocumentTest, SaveMenuAndShortcutWriteTheProjectFile) {
  ASSERT_EQ(daxtest::run("mkdir -p '" + workspace.file("Film") + "'"), 0);
  goTo(TAV_INTERFACE_SNAPSHOT);
  std::string file = workspace.file("Film/Film.dax");
  menuSwitch(doc, 13);
  std::string bytes;
  EXPECT_TRUE(daxtest::readFile(file, bytes));
  EXPECT_NE(bytes.find("DAXAnimation"), std::string::npos);
  // The file is removed before each shortcut, so finding it again proves a new write. The capital
  // S with Shift must not save, and there the file has to stay missing.
  unlink(file.c_str());
  TAVDocument_keyDownM(doc, 's', TAV_MODIFIER_COMMAND);
  EXPECT_TRUE(daxtest::readFile(file, bytes));
  unlink(file.c_str());
  TAVDocument_keyDownM(doc, 'S', TAV_MODIFIER_COMMAND | TAV_MODIFIER_SHIFT);
  EXPECT_FALSE(daxtest::readFile(file, bytes));
}

// ---- clock, zoom, scroll ----

TEST_F(DocumentTest, ZoomClampsAndRounds) {
  // With a movie of 10000 ms, the range is simply the visible share times 10000. The new position
  // is the start minus the wheel value, held between 0.04 and 1: 0.5 - 0.2 = 0.3 gives 3000 ms.
  // The visible share is rounded to three decimals, but the position is not: 0.1234 stays, while
  // the share becomes 0.123 and the range 1230.
  attachProject(10000, 10);
  goTo(TAV_INTERFACE_SNAPSHOT);
  struct Case {
    float start;
    double vertical;
    float position, percent;
    int range;
  } cases[] = {
      {1.0f, -2.0, 1.0f, 1.0f, 10000},   // a wheel of -50 keeps it at the widest
      {1.0f, 2.0, 0.04f, 0.04f, 400},    // +50 brings it to the minimum
      {0.1234f, 0.0, 0.1234f, 0.123f, 1230},
      {0.5f, 0.2, 0.3f, 0.3f, 3000},
      {0.5f, -0.2, 0.7f, 0.7f, 7000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.start);
    doc->timelineScale.position = c.start;
    // From the left edge a window of any width fits, so the slider does not need correcting and
    // the case tests the zoom alone.
    doc->timelineSlider.position = 0;
    EXPECT_EQ(TAVDocument_mouseScrollM(doc, 0, c.vertical), 1);
    EXPECT_NEAR(doc->timelineScale.position, c.position, 1e-6);
    EXPECT_NEAR(doc->timelineScale.percentVisible, c.percent, 1e-6);
    EXPECT_EQ(doc->timeline.visibleTimeRange, c.range);
  }
}

TEST_F(DocumentTest, ZoomPullsTheWindowBackInsideTheMovie) {
  attachProject(10000, 10);
  goTo(TAV_INTERFACE_SNAPSHOT);
  // The visible share grows from 0.25 to 0.5. Starting at 0.7 the window would end at 1.2, so the
  // slider is pulled back to 1 - 0.5 = 0.5, which gives 5000 to 10000 ms.
  doc->timelineScale.position = 0.25f;
  doc->timelineSlider.position = 0.7f;
  zoom(doc, -0.25);  // wider: 0.5 visible no longer fits after 0.7
  EXPECT_FLOAT_EQ(doc->timelineSlider.position, 0.5f);
  EXPECT_EQ(doc->timeline.visibleTimeStart, 5000);
  EXPECT_EQ(doc->timeline.visibleTimeStart + doc->timeline.visibleTimeRange, 10000);
}

TEST_F(DocumentTest, ZoomOfAnEmptyMovieDuringPlaybackKeepsARange) {
  attachProject(0, 0);
  goTo(TAV_INTERFACE_SNAPSHOT);
  doc->playback.playing = 1;  // the tick that would repair the range does not run
  zoom(doc, 0.5);
  // A share of a zero length is 0, but the range is kept at 1 or more, the same value it has at
  // start-up.
  EXPECT_EQ(doc->timeline.visibleTimeRange, 1);
  sideScroll(doc, 10);  // nothing to scroll in an empty movie
  EXPECT_FLOAT_EQ(doc->timelineSlider.position, 0.0f);
}

TEST_F(DocumentTest, ScrollAndZoomDoNothingOnTheStartScreen) {
  attachProject(10000, 10);
  doc->timelineScale.position = 0.5f;
  // A return value of 0 says that the scroll was not used. Both directions are given, so neither
  // the slider nor the scale may move.
  EXPECT_EQ(TAVDocument_mouseScrollM(doc, 10, 0.2), 0);
  zoom(doc, 0.2);
  sideScroll(doc, 10);
  EXPECT_FLOAT_EQ(doc->timelineScale.position, 0.5f);
  EXPECT_FLOAT_EQ(doc->timelineSlider.position, 0.0f);
}

TEST_F(DocumentTest, SideScrollMovesByMovieTimeAndStaysInside) {
  attachProject(10000, 10);
  goTo(TAV_INTERFACE_SNAPSHOT);
  doc->timelineScale.position = 0.25f;
  doc->timelineSlider.position = 0.5f;
  // The amount is in movie time: 1000 of 10000 ms is 0.1, so the slider goes from 0.5 to 0.4. The
  // limits are 0 on the left and 1 - 0.25 = 0.75 on the right, where the window ends with the
  // movie.
  sideScroll(doc, 1000);  // positive moves towards the start
  EXPECT_NEAR(doc->timelineSlider.position, 0.4f, 1e-6);
  EXPECT_EQ(doc->timeline.visibleTimeStart, 4000);
  sideScroll(doc, -100000);
  EXPECT_NEAR(doc->timelineSlider.position, 0.75f, 1e-6);
  sideScroll(doc, 100000);
  EXPECT_FLOAT_EQ(doc->timelineSlider.position, 0.0f);
}

// Each tick moves the slider while scrollRight is set, and the tick itself clears the flag at the
// limit. The last step is cut short so that the window ends exactly at 7500 + 2500 = 10000 and
// does not overshoot and jump back.
TEST_F(DocumentTest, AutoScrollRightStopsFlushWithTheEnd) {
  attachProject(10000, 10);
  goTo(TAV_INTERFACE_SNAPSHOT);
  doc->timelineScale.position = doc->timelineScale.percentVisible = 0.25f;
  doc->timelineSlider.position = 0.7f;
  doc->timeline.scrollRight = 1;
  int ticks = 0;
  // The limit of 200 ends the loop if the flag is never cleared.
  while (doc->timeline.scrollRight && ticks < 200) {
    TAVDocument_tick(doc);
    ticks++;
    EXPECT_LE(doc->timeline.visibleTimeStart + doc->timeline.visibleTimeRange, 10000);
  }
  EXPECT_EQ(doc->timeline.scrollRight, 0);
  EXPECT_NEAR(doc->timelineSlider.position, 0.75f, 1e-6);
  EXPECT_EQ(doc->timeline.visibleTimeStart, 7500);
  EXPECT_EQ(doc->timeline.visibleTimeRange, 2500);
  EXPECT_LE(ticks, 10);
}

TEST_F(DocumentTest, AutoScrollLeftStopsAtTheStart) {
  attachProject(10000, 10);
  goTo(TAV_INTERFACE_SNAPSHOT);
  doc->timelineScale.percentVisible = 0.25f;
  // Starts close to the left edge, so that the last step would go below 0 if it were not held
  // there.
  doc->timelineSlider.position = 0.025f;
  doc->timeline.scrollLeft = 1;
  for (int i = 0; i < 10 && doc->timeline.scrollLeft; i++) TAVDocument_tick(doc);
  EXPECT_EQ(doc->timeline.scrollLeft, 0);
  EXPECT_FLOAT_EQ(doc->timelineSlider.position, 0.0f);
  EXPECT_EQ(doc->timeline.visibleTimeStart, 0);
}

// The first tick only takes the clock's value as its starting point. Otherwise the jump to 5000
// would count as elapsed time and use up the whole countdown. The second tick sees 2.5 seconds,
// and 10 - 2.5 = 7.5 remain.
TEST_F(DocumentTest, FirstTickSeesNoElapsedTime) {
  attachProject(10000, 10);
  goTo(TAV_INTERFACE_TIMELAPSE);
  doc->timelapse.inProgress = 1;
  doc->timelapse.timeToNext = 10.0;
  gClock = 5000.0;
  TAVDocument_tick(doc);
  EXPECT_DOUBLE_EQ(doc->timelapse.timeToNext, 10.0);
  gClock = 5002.5;
  TAVDocument_tick(doc);
  EXPECT_DOUBLE_EQ(doc->timelapse.timeToNext, 7.5);
}

TEST_F(DocumentTest, TicksStopWhileTheMoviePlays) {
  attachProject(10000, 10);
  goTo(TAV_INTERFACE_TIMELAPSE);
  doc->timelapse.inProgress = 1;
  doc->timelapse.timeToNext = 10.0;
  // This tick sets the time base, so the three seconds added below would count if playback did not
  // hold the tick back.
  TAVDocument_tick(doc);
  doc->playback.playing = 1;
  gClock += 3;
  TAVDocument_tick(doc);
  EXPECT_DOUBLE_EQ(doc->timelapse.timeToNext, 10.0);
}

TEST_F(DocumentTest, TickWithoutARunningCaptureClearsTheCountdown) {
  attachProject(10000, 10);
  goTo(TAV_INTERFACE_TIMELAPSE);
  doc->timelapse.inProgress = 0;
  doc->timelapse.timeToNext = 10.0;
  TAVDocument_tick(doc);
  EXPECT_DOUBLE_EQ(doc->timelapse.timeToNext, 0.0);
}

TEST_F(DocumentTest, TickServicesEffectsAndReadsTheLevelOnTheAudioTab) {
  TAVDocument_tick(doc);  // no project: nothing at all
  // Creating the document may already have logged calls, so the check looks at the last entry and
  // does not require an empty log.
  EXPECT_TRUE(gSound.calls.empty() || gSound.calls.back() != "taskFX");
  attachProject(10000, 10);
  goTo(TAV_INTERFACE_AUDIO);
  gSound.calls.clear();
  TAVDocument_tick(doc);
  // Effects are serviced before the level is read. 42.5 is the fixed answer of the test's sound
  // table, and its arrival in soundLevel shows that the tick stores the result.
  std::vector<std::string> expected = {"taskFX", "getSoundLevel"};
  EXPECT_EQ(gSound.calls, expected);
  EXPECT_FLOAT_EQ(doc->sound_api.soundLevel, 42.5f);
}

// ---- keys and key focus ----

std::vector<TAVEvent> gKeyEvents;
// Stores a copy of the event, because the caller's event need not outlive the call. The view is
// not recorded, so several spies share one log and are told apart by order.
void keySpy(TAVView *view, TAVEvent *event) { gKeyEvents.push_back(*event); }

TEST_F(DocumentTest, KeysWithCommandNeverReachTheKeyFocusView) {
  attachProject(10000, 10);
  goTo(TAV_INTERFACE_SNAPSHOT);
  // The field has no parent and is in no screen's list. Keys can reach it through the key focus
  // alone, so pointer handling plays no part.
  TAVView *field = TAVView_build(nullptr, keySpy, TAVRect_create(0, 0, 10, 10), 0);
  RequestKeyFocus(doc, field);
  // Building the view and giving it the focus may already have sent events to the spy.
  gKeyEvents.clear();
  struct Case {
    uint8_t key, modifiers;
    bool delivered;
  } cases[] = {{'x', 0, true},
               {'x', TAV_MODIFIER_SHIFT, true},
               {'x', TAV_MODIFIER_COMMAND, false},
               {'a', TAV_MODIFIER_CONTROL, false},
               {13, TAV_MODIFIER_COMMAND, false},
               {127, TAV_MODIFIER_OPTION, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    gKeyEvents.clear();
    // The return value is the same whether or not the key was delivered, so callers cannot use it
    // to learn that.
    EXPECT_EQ(TAVDocument_keyDownM(doc, c.key, c.modifiers), 0);
    ASSERT_EQ(gKeyEvents.size(), c.delivered ? 1u : 0u);
    if (c.delivered) {
      EXPECT_EQ(gKeyEvents[0].code, TAV_EVENT_KEY_DOWN);
      EXPECT_EQ(gKeyEvents[0].key, c.key);
      EXPECT_EQ(gKeyEvents[0].modifiers, c.modifiers);
    }
  }
  // The focus goes back before the field is destroyed, or the document would keep a pointer to a
  // freed view.
  ReleaseKeyFocus(doc, field);
  TAVView_destroy(field);
}

// Uses the playing flag as a probe: duplicating stops playback first, so a cleared flag shows that
// the shortcut was taken. The capital letter leaves the flag at 1, and so does an empty selection.
TEST_F(DocumentTest, DuplicateShortcutRespondsToTheLowerCaseLetterOnly) {
  attachProject(10000, 10);
  goTo(TAV_INTERFACE_SNAPSHOT);
  doc->timeline.selectionRange = 2;
  // A playing movie is stopped before frames are duplicated, which makes the shortcut visible.
  doc->playback.playing = 1;
  TAVDocument_keyDownM(doc, 'D', TAV_MODIFIER_COMMAND | TAV_MODIFIER_SHIFT);
  EXPECT_EQ(doc->playback.playing, 1);
  TAVDocument_keyDownM(doc, 'd', TAV_MODIFIER_COMMAND);
  EXPECT_EQ(doc->playback.playing, 0);
  // Without a selection nothing happens.
  doc->timeline.selectionRange = 0;
  doc->playback.playing = 1;
  TAVDocument_keyDownM(doc, 'd', TAV_MODIFIER_CONTROL);
  EXPECT_EQ(doc->playback.playing, 1);
}

// The old holder has to hear of its loss before the new one is told, so that a field can finish
// its editing first. Releasing from a view without the focus must change nothing; a late release
// from a would otherwise take the focus away from b.
TEST_F(DocumentTest, FocusHandOverSendsLostThenGained) {
  TAVView *a = TAVView_build(nullptr, keySpy, TAVRect_create(0, 0, 10, 10), 0);
  TAVView *b = TAVView_build(nullptr, keySpy, TAVRect_create(0, 0, 10, 10), 0);
  RequestKeyFocus(doc, a);
  gKeyEvents.clear();
  RequestKeyFocus(doc, b);
  ASSERT_EQ(gKeyEvents.size(), 2u);
  EXPECT_EQ(gKeyEvents[0].code, TAV_EVENT_FOCUS_LOST);
  EXPECT_EQ(gKeyEvents[1].code, TAV_EVENT_FOCUS_GAINED);
  EXPECT_EQ(doc->keyFocusView, b);

  gKeyEvents.clear();
  ReleaseKeyFocus(doc, a);  // a does not hold the focus
  EXPECT_TRUE(gKeyEvents.empty());
  EXPECT_EQ(doc->keyFocusView, b);

  ReleaseKeyFocus(doc, b);
  ASSERT_EQ(gKeyEvents.size(), 1u);  // the root is not a spy
  EXPECT_EQ(gKeyEvents[0].code, TAV_EVENT_FOCUS_LOST);
  EXPECT_EQ(doc->keyFocusView, doc->rootView);
  TAVView_destroy(a);
  TAVView_destroy(b);
}

TEST_F(DocumentTest, APressOnTheScreenTakesTheFocusBackToItsRoot) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  TAVView *field = TAVView_build(nullptr, keySpy, TAVRect_create(0, 0, 10, 10), 0);
  RequestKeyFocus(doc, field);
  gKeyEvents.clear();
  // The point is given as a share of the window: 0.3 is 240 of 800 across and 180 of 600 down. The
  // press does not hit the field, so the focus falls back to the shown root and the field is told
  // about the loss.
  TAVDocument_mouseDownM(doc, TAVPoint_create(0.3f, 0.3f), 0);
  EXPECT_EQ(doc->keyFocusView, doc->snapshotView);
  ASSERT_FALSE(gKeyEvents.empty());
  EXPECT_EQ(gKeyEvents[0].code, TAV_EVENT_FOCUS_LOST);
  // Ends the press before the field is destroyed; by then the field no longer holds the focus.
  TAVDocument_mouseUpM(doc, TAVPoint_create(0.3f, 0.3f), 0);
  TAVView_destroy(field);
}

TEST_F(DocumentTest, MouseUpEndsDragsWhereverThePointerIs) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  // The flags are set by hand to stand for drags in progress. The release at (2, 2) lies outside
  // the window, where no view can receive it, so the document itself has to clear them.
  doc->frameEdit.dragFlag = 1;
  doc->timeline.dragFlag = 3;
  gClock = 7777.4;
  TAVDocument_mouseDownM(doc, TAVPoint_create(0.5f, 0.5f), 0);
  // The press also restarts the time for which the pointer has been still, kept in whole seconds:
  // 7777.4 is stored as 7777.
  EXPECT_EQ(doc->contexthelp.stillTime, 7777);
  TAVDocument_mouseUpM(doc, TAVPoint_create(2.0f, 2.0f), 0);
  EXPECT_EQ(doc->frameEdit.dragFlag, 0);
  EXPECT_EQ(doc->timeline.dragFlag, 0);
}

TEST_F(DocumentTest, PointerMovesAreStoredInScreenUnitsAndSetTheContextHelp) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  gClock = 2000.0;
  // Input arrives as a share of the window and is stored multiplied by 800 and 600, the units in
  // which the views are laid out. This point is on the audio tab, so its help text is picked up.
  TAVDocument_mouseMoveM(doc, TAVPoint_create(551.0f / 800, 583.0f / 600), 0);
  EXPECT_FLOAT_EQ(doc->mouse.x, 551.0f);
  EXPECT_FLOAT_EQ(doc->mouse.y, 583.0f);
  ASSERT_NE(doc->contexthelp.message, nullptr);
  EXPECT_STREQ(doc->contexthelp.message, "add audio");
  EXPECT_EQ(doc->contexthelp.stillTime, 2000);
  // The middle of the screen has no help text, so the old message must be cleared and not left
  // standing.
  TAVDocument_mouseMoveM(doc, TAVPoint_create(0.5f, 0.5f), 0);
  EXPECT_EQ(doc->contexthelp.message, nullptr);
}

TEST_F(DocumentTest, DestroyWithoutAProjectWritesThePreferences) {
  std::string file = workspace.file("DAXSettings.txt");
  // Removes a file written earlier, so the one read below must come from the destroy call.
  unlink(file.c_str());
  TAVDocument_destroy(doc);
  // Destroying releases what the record holds but not the record itself, so the caller frees it.
  // The pointer is then set to null because TearDown still runs and must not be left with a freed
  // document.
  free(doc);
  doc = nullptr;
  std::string bytes;
  EXPECT_TRUE(daxtest::readFile(file, bytes));
  EXPECT_NE(bytes.find("$DEFAULT_TAB 1\n"), std::string::npos);
}

}  // namespace

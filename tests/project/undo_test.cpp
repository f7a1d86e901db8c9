// Undo and redo of a real project on the timeline manager tab: sequences of edits made
// through the studio's own buttons, lanes and operations, undone and redone step by step,
// with the project file compared byte for byte; removed files kept until the project closes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "document/screens.h"
#include "gui/view.h"
#include "project/project_files.h"
#include "project/project_import.h"
#include "project/undo.h"
#include "project/undo_document.h"
#include "settings/Platform.h"
#include "timeline/frame_operations.h"
#include "timeline/manager.h"
#include "timeline/timeline.h"
#include "timeline/timeline_fixture.h"

namespace tltest {
namespace {

// Drives edits on a project and checks that undo and redo bring its serialized file back byte for
// byte. The first test walks a table of sequences: apply() performs each edit, fileBytes() records
// the file after it, and the records are compared backwards through undo, then forwards through
// redo. The other tests take single promises of the history: saving, menu texts, selection,
// removed pictures, thumbnails and memory. Each test calls open() first, because it makes the
// project, enables undo and shows the manager screen whose buttons press() looks up.
enum Kind {
  kDelete, kDuplicate, kReverse, kGroup, kUngroup, kFrameRate, kLonger, kReset, kMove,
  kImportSound, kMoveSound, kVolume, kDeleteSound, kFitToAudio, kDuplicateSound, kShot
};

// A positive b also tells apply() to select frames a to a + b - 1 first. With b at zero the
// selection stays as the step before left it, and a is free to mean a rate or a position; for a
// shot, a = -1 puts it before the first frame.
struct Op {
  Kind kind;
  int a, b;  // the frame selection (start, range), the frame rate, or the frame a shot follows
};

// One project built from scratch with the given number of frames, then edited in order. Indices in
// a later Op count in the list as the earlier ones left it.
struct Sequence {
  const char *name;
  int frames;
  std::vector<Op> ops;
};

// In "duplicate then delete the copies", copying frames 1 and 2 puts the copies at 3 and 4, so {3,
// 2} selects just those. In the last row 150 frames lose 10 and gain 20, which makes 160, so the
// shot after frame 159 lands at the very end. Changing an early Op shifts the positions that later
// ones rely on.
const Sequence kSequences[] = {
    {"delete", 6, {{kDelete, 1, 2}}},
    {"delete all", 3, {{kDelete, 0, 3}}},
    {"duplicate then delete the copies", 4, {{kDuplicate, 1, 2}, {kDelete, 3, 2}}},
    {"reverse", 5, {{kReverse, 0, 5}}},
    {"group, duplicate the group, ungroup", 6, {{kGroup, 1, 3}, {kDuplicate, 1, 3}, {kUngroup, 1, 3}}},
    {"frame rate", 4, {{kFrameRate, 5, 0}, {kFrameRate, 20, 0}}},
    {"longer, then reset", 4, {{kLonger, 0, 2}, {kLonger, 1, 1}, {kReset, 0, 4}}},
    {"move by dragging", 6, {{kMove, 0, 1}, {kReverse, 2, 3}}},
    {"sound: import, move, volume, delete", 4,
     {{kImportSound, 0, 0}, {kMoveSound, 0, 0}, {kVolume, 0, 0}, {kDeleteSound, 0, 0}}},
    {"sound: import, duplicate, fit to audio", 5,
     {{kImportSound, 0, 0}, {kDuplicateSound, 0, 0}, {kFitToAudio, 0, 0}}},
    {"frames and sound deleted together", 5, {{kImportSound, 0, 0}, {kDelete, 2, 2}}},
    // Long enough that the kept lists are many chunks long and edits cross their ends.
    {"shots at the end, the middle and the start of a long project", 150,
     {{kShot, 149, 0}, {kShot, 150, 0}, {kShot, 70, 0}, {kShot, -1, 0}, {kShot, 63, 0}, {kShot, 127, 0}}},
    {"a long project: delete across chunks, duplicate, reverse, then a shot", 150,
     {{kDelete, 60, 10}, {kDuplicate, 120, 20}, {kReverse, 50, 90}, {kShot, 159, 0}, {kDelete, 0, 64}}},
};

// The text the history must report for each kind, compared with TAVUndo_undoName and so also what
// the Undo menu item shows. With no default label, compilers can warn when a new Kind has no case.
const char *stepName(Kind k) {
  switch (k) {
    case kDelete: return "Delete Frames";
    case kDuplicate: return "Duplicate Frames";
    case kReverse: return "Reverse Frames";
    case kGroup: return "Group Frames";
    case kUngroup: return "Ungroup Frames";
    case kFrameRate: return "Change Frame Rate";
    case kLonger: return "Change Duration";
    case kReset: return "Reset Duration";
    case kMove: return "Move Frames";
    case kImportSound: return "Import Sound";
    case kMoveSound: return "Move Sound";
    case kVolume: return "Change Volume";
    case kDeleteSound: return "Delete Sound";
    case kFitToAudio: return "Fit to Audio";
    case kDuplicateSound: return "Duplicate Sound";
    case kShot: return "Snapshot";
  }
  return "";
}

// Both lanes are 55 high, so the audio lane covers 38 to 93 and the frame lane starts at 94
// without overlapping it. Gestures add an offset to these to land inside a lane.
const float kLaneY = 94;   // frame lane of the strip built below
const float kAudioY = 38;  // its audio lane

class UndoTest : public TimelineTest {
protected:
  // Frames last 100 each, which is where the times expected below come from. Undo is enabled after
  // the frames are made, so the history starts with no steps. A failed ASSERT here or in another
  // helper leaves only the helper; the calling test goes on.
  void open(int frames) {
    makeProject(frames, 100);
    TAVUndo_enable(proj, workspace.path().c_str());
    goTo(TAV_INTERFACE_MANAGER);
    ASSERT_EQ(doc->rootView, doc->timelineManagerView);
  }

  // The project file the writer makes of the model now.
  std::string fileBytes() {
    // A name of its own keeps these comparison copies away from Movie.dax, which some tests save
    // and read back.
    const std::string path = folder + "/check.dax";
    // Put back after the write, so that taking a copy for comparison cannot change whether the
    // project counts as saved.
    const int modified = proj->modified;
    TAVProject_saveProject(proj, path.c_str(), 1);
    proj->modified = modified;
    std::string bytes;
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function returning
    // void.
    EXPECT_TRUE(daxtest::readFile(path, bytes));
    return bytes;
  }

  // Finds the button by its callback and clicks its centre, so the edit passes through the
  // screen's own mouse handling. A greyed button gets the same click, which
  // AStepThatChangesNothingIsNotKept uses to show that no step results.
  void press(TAVViewCallback callback) {
    TAVView *v = findView(doc->timelineManagerView, callback);
    ASSERT_NE(v, nullptr);
    clickAt(v->frame.x + v->frame.width / 2, v->frame.y + v->frame.height / 2);
  }

  // The strip's two lanes in a screen of their own, as the strip tests drive them.
  void onStrip(const std::function<void(TAVView *root)> &gesture) {
    TAVView *root = TAVView_build(nullptr, StandardViewCallback, TAVRect_create(0, 0, 800, 600), 0);
    TAVView_build(root, TimelineFrameDisplayCallback, TAVRect_create(0, kLaneY, 800, 55), 0);
    TAVView_build(root, TimelineAudioDisplayCallback, TAVRect_create(0, kAudioY, 800, 55), 0);
    TAVView_Awake(root, doc);
    // The gesture needs the temporary strip as the document's root. The real root is put back
    // before the strip is destroyed, so the document never holds a pointer to a freed view.
    TAVView *shown = doc->rootView;
    doc->rootView = root;
    doc->timeline.visibleTimeStart = 0;
    // The whole runtime is spread over the 800 pixels, so with frames of equal length each one is
    // 800 / frameCount wide. The kMove gesture computes its positions from that.
    doc->timeline.visibleTimeRange = proj->runtime;
    gesture(root);
    doc->rootView = shown;
    TAVView_destroy(root);
  }

  // The selection is held in two places, the flag on each track and the track ID in the timeline,
  // and both must name the same track. Clearing the other flags first leaves exactly one selected;
  // t must not be null.
  void selectTrack(TAVTrack *t) {
    for (TAVTrack *o = proj->movie->firstTrack; o; o = o->next) o->selected = 0;
    t->selected = 1;
    doc->timeline.audioSelection = t->trackID;
  }

  // Makes a one-second tone with the ffmpeg command, which must be installed, and reuses the file
  // if the project folder already has it. If the command fails the path is still returned and the
  // import that follows reports the failure.
  std::string tone() {
    const std::string wav = folder + "/Audio/tone.wav";
    if (access(wav.c_str(), F_OK) != 0) {
      const std::string cmd =
          "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=1 '" + wav + "'";
      EXPECT_EQ(system(cmd.c_str()), 0);
    }
    return wav;
  }

  // Performs one Op so that it leaves exactly one step in the history, which the calling test
  // counts. Edits made through buttons or document operations rely on those to record the step;
  // kImportSound, kVolume and kShot open and close it here themselves.
  void apply(const Op &op) {
    if (op.b > 0) select(op.a, op.b);
    switch (op.kind) {
      case kDelete: TAVDocument_deleteSelection(doc); break;
      case kDuplicate: press(CopyFrameButtonCallback); break;
      case kReverse: press(ReverseFrameOrderButtonCallback); break;
      case kGroup: press(TimelineGroupToClipButtonCallback); break;
      case kUngroup: press(TimelineUngroupClipButtonCallback); break;
      // The project starts at a rate of 10, so the table's 5 and 20 are both real changes. Setting
      // the rate it already has would leave no step.
      case kFrameRate: updateFramerate(doc, (float)op.a); break;
      case kLonger: press(SelectionDurationPlusCallback); break;
      case kReset: press(ResetDurationBtnCallback); break;
      case kMove:
        onStrip([&](TAVView *root) {
          // Width of one frame. With 6 frames it is about 133 pixels: the press at 67 hits the
          // middle of frame 0, and the release at 3.8 widths, about 507, is near the right edge of
          // frame 3.
          const float w = 800.0f / proj->firstClip->frameCount;
          TAVView_mouseDown(root, w / 2, kLaneY + 20, 0, doc);
          TAVView_mouseDrag(root, 2 * w, kLaneY + 20, 0, doc);
          TAVView_mouseDrag(root, 3.8f * w, kLaneY + 20, 0, doc);
          TAVView_mouseUp(root, 3.8f * w, kLaneY + 20, 0, doc);
          // The flag lives in the document, not in the temporary strip, so it would outlast the
          // views that are about to be destroyed.
          doc->timeline.dragFlag = 0;
        });
        break;
      case kImportSound:
        // As the shell's import request does it, bracketed by the import button.
        TAVDocument_beginStep(doc, "Import Sound");
        ASSERT_EQ(TAVDocument_importAudio(doc, tone().c_str()), 1);
        TAVDocument_endStep(doc);
        break;
      case kMoveSound:
        onStrip([&](TAVView *root) {
          // The height 38 + 40 = 78 is inside the audio lane. Dragging from 400 to 560 covers 160
          // of 800 pixels, a fifth of the visible runtime.
          TAVView_mouseDown(root, 400, kAudioY + 40, 0, doc);
          TAVView_mouseDrag(root, 480, kAudioY + 40, 0, doc);
          TAVView_mouseDrag(root, 560, kAudioY + 40, 0, doc);
          TAVView_mouseUp(root, 560, kAudioY + 40, 0, doc);
        });
        break;
      case kVolume:
        // Two volumes are set inside one gesture, as a dragged slider would send them, and
        // together they must count as a single step.
        TAVDocument_beginGesture(doc, "Change Volume");
        TAVProject_setTrackVolume(proj, proj->movie->firstTrack, 100);
        TAVProject_setTrackVolume(proj, proj->movie->firstTrack, 64);
        TAVDocument_endGesture(doc);
        break;
      case kDeleteSound:
        // With no frames selected, the track is all that deleteSelection has to remove, and the
        // step is named "Delete Sound" rather than "Delete Frames".
        select(0, 0);
        selectTrack(proj->movie->firstTrack);
        TAVDocument_deleteSelection(doc);
        break;
      case kFitToAudio: press(TimelineFitToAudioButtonCallback); break;
      case kDuplicateSound:
        selectTrack(proj->movie->firstTrack);
        press(TimelineDuplicateAudioButtonCallback);
        break;
      case kShot: {
        // As the capture screen adds a shot: a picture of its own, in a step that only adds.
        std::string picture;
        // imageCount goes up after each shot, so the next one gets another file name and does not
        // overwrite this picture.
        const std::string name = "Shot" + std::to_string(proj->imageCount) + ".jpg";
        ASSERT_TRUE(daxtest::readFile(imagePath(originals[0]), picture));
        ASSERT_TRUE(daxtest::writeFile(imagePath(name), picture));
        TAVDocument_beginAddingStep(doc, "Snapshot");
        // The new frame lasts 100 like the others and goes in after frame op.a. A negative result
        // means that it was not added.
        ASSERT_GE(TAVProject_appendFrame(proj, 100, 0, name.c_str(), name.c_str(), "", 0, nullptr, nullptr, "", 0,
                                         op.a, nullptr), 0);
        proj->imageCount += 1;
        TAVDocument_endStep(doc);
        break;
      }
    }
  }

  // Checks that the playable movie still agrees with the project's frame list, which a comparison
  // of files alone would not show. It walks the frames, adding up their durations: three frames of
  // 100 start at 0, 100 and 200 and must end at 300, both as the track's duration and as the
  // clip's runtime.
  void expectMovieFollowsModel() {
    int32_t t = 0;
    TAVMovieTrack *track = proj->movie->videoTrack;
    for (TAVFrame *f = proj->firstClip->firstFrame; f; f = f->next) {
      // The sample played at the frame's place on the timeline must be the very one its stored
      // media time points to.
      EXPECT_EQ(TAVMovieTrack_sampleAtTime(track, t), TAVMovieTrack_sampleAtMediaTime(track, f->QTMediaTime))
          << "at " << t;
      t += f->visibleTime;
    }
    EXPECT_EQ(TAVMovieTrack_duration(track), t);
    EXPECT_EQ(proj->firstClip->runtime, t);
    int enabledSound = 0, tracks = 0;
    for (int i = 0; i < TAVMovie_trackCount(proj->movie->movie); ++i) {
      TAVMovieTrack *mt = TAVMovie_trackAt(proj->movie->movie, i);
      // Disabled sound tracks may remain in the movie; only enabled ones are counted against the
      // model's list.
      if (TAVMovieTrack_kind(mt) == MEDIA_TRACK_SOUND && TAVMovieTrack_enabled(mt)) ++enabledSound;
    }
    for (TAVTrack *s = proj->movie->firstTrack; s; s = s->next) ++tracks;
    EXPECT_EQ(enabledSound, tracks) << "only the model's sounds are heard";
  }
};

TEST_F(UndoTest, EverySequenceUndoesToTheFileBeforeAndRedoesToTheFileAfter) {
  for (const Sequence &c : kSequences) {
    SCOPED_TRACE(c.name);
    open(c.frames);
    // files[k] is the project after k operations, and files[0] is the project before any. With two
    // operations, undo must produce files[1] and then files[0], and redo files[1] and then
    // files[2].
    std::vector<std::string> files = {fileBytes()};
    for (const Op &op : c.ops) {
      const int steps = TAVUndo_stepCount(proj);
      apply(op);
      // The loops below undo and redo once per operation, so an operation that made two steps or
      // none would put every later comparison out of line.
      ASSERT_EQ(TAVUndo_stepCount(proj), steps + 1) << stepName(op.kind) << " makes one step";
      EXPECT_STREQ(TAVUndo_undoName(proj), stepName(op.kind));
      files.push_back(fileBytes());
      // Without this, an operation that did nothing would pass the undo and redo comparisons
      // unnoticed.
      EXPECT_NE(files.back(), files[files.size() - 2]) << stepName(op.kind) << " changed nothing";
    }
    for (size_t k = c.ops.size(); k > 0; --k) {
      ASSERT_EQ(TAVDocument_undo(doc), 1);
      EXPECT_EQ(fileBytes(), files[k - 1]) << "undoing " << stepName(c.ops[k - 1].kind);
      expectMovieFollowsModel();
    }
    // With all steps taken back, a further undo must report 0.
    EXPECT_EQ(TAVDocument_undo(doc), 0);
    EXPECT_EQ(TAVDocument_canUndo(doc), 0);
    for (size_t k = 1; k <= c.ops.size(); ++k) {
      ASSERT_EQ(TAVDocument_redo(doc), 1);
      EXPECT_EQ(fileBytes(), files[k]) << "redoing " << stepName(c.ops[k - 1].kind);
      expectMovieFollowsModel();
    }
    EXPECT_EQ(TAVDocument_canRedo(doc), 0);
    // The screens follow the model: a current frame of the list, a selection inside it.
    const int n = proj->firstClip->frameCount;
    // The "delete all" sequence ends with no frames, and then no current frame may be left
    // pointing at a removed one.
    if (n > 0) {
      EXPECT_EQ(doc->playback.currentFrame, frame(doc->playback.currentFrameNumber));
      EXPECT_GE(doc->timeline.selectionStart, 0);
      EXPECT_LE(doc->timeline.selectionStart + doc->timeline.selectionRange, n);
    } else {
      EXPECT_EQ(doc->playback.currentFrame, nullptr);
    }
    // The test framework sets the fixture up once per test, so each sequence renews it by hand.
    // The last SetUp pairs with the framework's own TearDown.
    TearDown();
    SetUp();
  }
}

// Saves after the grouping and after the deletion, then expects an undo followed by a save to give
// the grouped file again, and a redo followed by a save the deleted one.
TEST_F(UndoTest, SavingKeepsTheHistoryAndAnUndoAfterSavingIsSavedAgain) {
  open(5);
  const std::string dax = folder + "/Movie.dax";
  select(1, 3);
  press(TimelineGroupToClipButtonCallback);
  TAVDocument_save(doc, folder.c_str());
  std::string grouped;
  ASSERT_TRUE(daxtest::readFile(dax, grouped));
  TAVDocument_deleteSelection(doc);
  TAVDocument_save(doc, folder.c_str());
  std::string deleted;
  ASSERT_TRUE(daxtest::readFile(dax, deleted));
  EXPECT_EQ(proj->modified, 0);
  ASSERT_EQ(TAVDocument_canUndo(doc), 1) << "saving does not clear the history";
  ASSERT_EQ(TAVDocument_undo(doc), 1);
  // The model no longer matches the file just written, so the undo must mark the project as
  // changed again.
  EXPECT_EQ(proj->modified, 1);
  TAVDocument_save(doc, folder.c_str());
  std::string again;
  ASSERT_TRUE(daxtest::readFile(dax, again));
  EXPECT_EQ(again, grouped);
  ASSERT_EQ(TAVDocument_redo(doc), 1);
  TAVDocument_save(doc, folder.c_str());
  ASSERT_TRUE(daxtest::readFile(dax, again));
  EXPECT_EQ(again, deleted);
}

TEST_F(UndoTest, MenuItemsNameTheStepAndAreGreyedWithNothingToDo) {
  open(4);
  // After each key: the frames, whether Undo and Redo are enabled, and their texts.
  struct Row {
    uint8_t key, modifiers;
    int frames, undo, redo;
    const char *undoText, *redoText;
  };
  const uint8_t ctrl = TAV_MODIFIER_CONTROL, shift = TAV_MODIFIER_SHIFT;
  // Each row starts from the state the row before it left, so their order matters. The first has
  // no key and checks the deletion itself: 4 frames less 2. Control+Z undoes; control+Y and
  // control+shift+Z both redo.
  static const Row rows[] = {
      {0, 0, 2, 1, 0, "Undo Delete Frames", "Redo"},
      {'z', ctrl, 4, 0, 1, "Undo", "Redo Delete Frames"},
      {'y', ctrl, 2, 1, 0, "Undo Delete Frames", "Redo"},
      {'z', ctrl, 4, 0, 1, "Undo", "Redo Delete Frames"},
      {'z', (uint8_t)(ctrl | shift), 2, 1, 0, "Undo Delete Frames", "Redo"},
  };
  EXPECT_EQ(TAVDocument_menuEnabled(doc, TAV_MENU_UNDO), 0);
  EXPECT_EQ(TAVDocument_menuEnabled(doc, TAV_MENU_REDO), 0);
  select(0, 2);
  TAVDocument_deleteSelection(doc);
  for (const Row &r : rows) {
    SCOPED_TRACE(r.key ? std::string(1, (char)r.key) + (r.modifiers & shift ? " with shift" : "") : "delete");
    // Through the document's key entry point, as a key the menu did not take arrives.
    if (r.key) TAVDocument_keyDownM(doc, r.key, r.modifiers);
    EXPECT_EQ(proj->firstClip->frameCount, r.frames);
    EXPECT_EQ(TAVDocument_menuEnabled(doc, TAV_MENU_UNDO), r.undo);
    EXPECT_EQ(TAVDocument_menuEnabled(doc, TAV_MENU_REDO), r.redo);
    for (int tag : {TAV_MENU_UNDO, TAV_MENU_REDO}) {
      // The name stays null when there is no step to name, and the text is then the verb alone.
      const char *verb = nullptr, *name = nullptr;
      TAVDocument_undoMenuText(doc, tag, &verb, &name);
      EXPECT_EQ(std::string(verb) + (name ? std::string(" ") + name : ""),
                tag == TAV_MENU_UNDO ? r.undoText : r.redoText);
    }
  }
}

TEST_F(UndoTest, UndoSelectsAndShowsWhatTheStepHadSelected) {
  open(6);
  select(2, 3);
  TAVDocument_deleteSelection(doc);
  // Three of six frames are gone, and the selection has shrunk to the one frame now at position 2.
  EXPECT_EQ(doc->timeline.selectionRange, 1);
  ASSERT_EQ(TAVDocument_undo(doc), 1);
  EXPECT_EQ(doc->timeline.selectionStart, 2);
  EXPECT_EQ(doc->timeline.selectionRange, 3);
  EXPECT_EQ(doc->playback.currentFrameNumber, 2);
  EXPECT_EQ(doc->playback.currentFrame, frame(2));
  // Frame 2 starts after two frames of 100, and the three selected frames last 300.
  EXPECT_EQ(doc->timeline.currentTime, 200);
  EXPECT_EQ(doc->timeline.selectionDuration, 300);
  ASSERT_EQ(TAVDocument_redo(doc), 1);
  EXPECT_EQ(doc->timeline.selectionStart, 2);
  EXPECT_EQ(doc->timeline.selectionRange, 1);
  EXPECT_EQ(doc->playback.currentFrame, frame(2));
}

// Neither call alters the project, so neither may add an entry; otherwise a later undo would
// appear to do nothing.
TEST_F(UndoTest, AStepThatChangesNothingIsNotKept) {
  open(3);
  select(0, 1);
  press(ReverseFrameOrderButtonCallback);  // one frame: greyed
  updateFramerate(doc, 10);                // the rate it has
  EXPECT_EQ(TAVUndo_stepCount(proj), 0);
  EXPECT_EQ(TAVDocument_canUndo(doc), 0);
}

TEST_F(UndoTest, DeletedPicturesStayUntilTheProjectClosesThenGoToTheTrash) {
  open(4);
  const std::string b = originals[1], c = originals[2];
  select(1, 2);
  TAVDocument_deleteSelection(doc);
  EXPECT_EQ(access(imagePath(b).c_str(), F_OK), 0) << "kept for undo";
  EXPECT_EQ(access(imagePath(c).c_str(), F_OK), 0);
  EXPECT_FALSE(foundInTrash(workspace.path(), b));
  ASSERT_EQ(TAVDocument_undo(doc), 1);
  EXPECT_EQ(order(), (std::vector<std::string>{"A", "B", "C", "D"}));
  ASSERT_EQ(TAVDocument_redo(doc), 1);
  // Saving removes B and C from the file on disk. The next test leaves this out, and its pictures
  // stay.
  TAVDocument_save(doc, folder.c_str());
  // Closing: what no project file uses any more goes to the trash.
  doc->project = nullptr;
  // Both point into the project's frames and would dangle once it is destroyed.
  doc->playback.currentFrame = nullptr;
  doc->onionSkinning.currentFrame = nullptr;
  TAVProject_destroy(proj);
  proj = nullptr;
  EXPECT_NE(access(imagePath(b).c_str(), F_OK), 0);
  EXPECT_TRUE(foundInTrash(workspace.path(), b));
  EXPECT_TRUE(foundInTrash(workspace.path(), c));
  EXPECT_EQ(access(imagePath(originals[0]).c_str(), F_OK), 0) << "frames still in use stay";
  // The list of removed files must be gone too, once its pictures have been dealt with.
  EXPECT_NE(access((folder + "/Data/removed-files.txt").c_str(), F_OK), 0);
}

TEST_F(UndoTest, ClosingWithoutSavingKeepsWhatTheProjectFileStillUses) {
  open(4);
  TAVDocument_save(doc, folder.c_str());
  select(0, 2);
  TAVDocument_deleteSelection(doc);  // not saved: the file on disk still lists A and B
  doc->project = nullptr;
  doc->playback.currentFrame = nullptr;
  doc->onionSkinning.currentFrame = nullptr;
  TAVProject_destroy(proj);
  proj = nullptr;
  // Trashing these two would leave the saved project with frames whose pictures are missing.
  EXPECT_EQ(access(imagePath(originals[0]).c_str(), F_OK), 0);
  EXPECT_EQ(access(imagePath(originals[1]).c_str(), F_OK), 0);
}

TEST_F(UndoTest, AfterACrashTheJournalDoesNotBringBackADeletedShotAndTheNextOpenTrashesIt) {
  open(3);
  TAVDocument_save(doc, folder.c_str());
  // Turned on after the save, so the journal covers just what the file on disk does not have.
  TAVProject_setJournaling(proj, 1);
  // A shot after the last save, as the capture screen adds one, then deleted.
  std::string shot;
  ASSERT_TRUE(daxtest::readFile(imagePath(originals[0]), shot));
  ASSERT_TRUE(daxtest::writeFile(imagePath("Shot.jpg"), shot));
  TAVDocument_beginStep(doc, "Snapshot");
  // Added after frame 2, the last of three, so the shot becomes frame 3, which is then selected
  // and deleted.
  TAVProject_appendFrame(proj, 100, 0, "Shot.jpg", "Shot.jpg", "", 0, nullptr, nullptr, "", 0, 2, nullptr);
  proj->imageCount += 1;
  TAVDocument_endStep(doc);
  select(3, 1);
  TAVDocument_deleteSelection(doc);
  ASSERT_EQ(access(imagePath("Shot.jpg").c_str(), F_OK), 0);

  // The studio stops here. The next open reads the file, replays the journal, tidies up.
  TAVProject *next = TAVProject_create("Movie", folder.c_str(), 160, 120);
  FILE *f = fopen((folder + "/Movie.dax").c_str(), "r");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(TAVProject_loadFromFile(next, f, nullptr), TAV_LOAD_XML);
  fclose(f);
  TAVUndo_enable(next, workspace.path().c_str());
  EXPECT_EQ(TAVProject_replayJournal(next), 0) << "the deleted shot stays deleted";
  EXPECT_EQ(next->firstClip->frameCount, 3);
  // One file, the deleted shot's picture, is moved to the trash; the pictures of frames in use
  // stay.
  EXPECT_EQ(TAVUndo_recoverRemoved(next, workspace.path().c_str()), 1);
  EXPECT_NE(access(imagePath("Shot.jpg").c_str(), F_OK), 0);
  EXPECT_TRUE(foundInTrash(workspace.path(), "Shot.jpg"));
  EXPECT_EQ(access(imagePath(originals[0]).c_str(), F_OK), 0);
  TAVProject_destroy(next);
}

TEST_F(UndoTest, AnUndoneDeleteShowsItsOwnThumbnailsEvenAfterNewShots) {
  open(3);
  const int32_t thumb = frame(1)->thumbIndex;
  select(1, 1);
  TAVDocument_deleteSelection(doc);
  TAVDocument_beginStep(doc, "Snapshot");
  TAVProject_appendFrame(proj, 100, 0, originals[0].c_str(), originals[0].c_str(), "", 0, nullptr, nullptr,
                         "", 0, 1, nullptr);
  TAVDocument_endStep(doc);
  // Deleting B leaves A and C, and the shot after frame 1 becomes frame 2. If it took over B's
  // thumbnail cell, the undone B would show the shot's picture.
  EXPECT_NE(frame(2)->thumbIndex, thumb) << "the deleted frame's cell is not handed out again";
  ASSERT_EQ(TAVDocument_undo(doc), 1);
  ASSERT_EQ(TAVDocument_undo(doc), 1);
  EXPECT_EQ(frame(1)->thumbIndex, thumb);
  EXPECT_EQ(order(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(UndoTest, TheHistoryIsBoundedByMemoryNotByACount) {
  open(6);
  for (int i = 0; i < 150; ++i) {
    select(0, 2);
    // Even turns group the two frames and odd turns ungroup them, so each of the 150 presses is a
    // real change and makes a step.
    press(i % 2 ? TimelineUngroupClipButtonCallback : TimelineGroupToClipButtonCallback);
  }
  EXPECT_EQ(TAVUndo_stepCount(proj), 150);
  const size_t used = TAVUndo_memoryUsed(proj);
  EXPECT_GT(used, 0u);
  // Halving the allowance must drop steps at once, but only as many as needed: fewer than 150 and
  // more than one remain.
  TAVUndo_setMemoryLimit(proj, used / 2);
  EXPECT_LT(TAVUndo_stepCount(proj), 150);
  EXPECT_GT(TAVUndo_stepCount(proj), 1);
  EXPECT_LE(TAVUndo_memoryUsed(proj), used / 2);
}

}  // namespace
}  // namespace tltest

// The project's undo over the frame editor: a whole editing session, open to done, is one
// step, and undoing it puts back the frame, its "ck_" picture and its drawing history as
// they were, byte for byte; a template batch is one step over all its frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "frameedit/draw_fixture.h"
#include "project/undo.h"
#include "project/undo_document.h"
#include "support/test_util.h"
#include "timeline/timeline.h"

namespace drawtest {
namespace {

// Adds project undo to the drawing fixture and compares whole files, so a step that restores only
// part of its state is noticed.
class EditUndoTest : public DrawTest {
protected:
  void SetUp() override {
    // The project has to exist before undo can be enabled on it.
    DrawTest::SetUp();
    TAVUndo_enable(proj, workspace.path().c_str());
  }
  // The project file and every file the editor writes for frames 0..2; "-" for a missing one.
  std::vector<std::string> files() {
    // The order is fixed, and tests index into it: 0 is the project file, then a picture and a
    // history for each frame. Frame i has its picture at 1 + 2i and its history at 2 + 2i, so
    // frame 1's picture is at 3.
    std::vector<std::string> out;
    const std::string dax = folder + "/check.dax";
    const int modified = proj->modified;
    TAVProject_saveProject(proj, dax.c_str(), 1);
    // Puts the flag back after the save, so that taking a snapshot does not change the state under
    // test.
    proj->modified = modified;
    std::vector<std::string> paths = {dax};
    for (int i = 0; i < 3; ++i) {
      paths.push_back(imagePath("ck_F" + std::to_string(i) + ".jpg"));
      paths.push_back(historyPath(i));
    }
    for (const std::string &p : paths) {
      std::string bytes;
      // The "-" keeps a missing file apart from an empty one, which gives an empty string.
      out.push_back(daxtest::readFile(p, bytes) ? bytes : "-");
    }
    return out;
  }
};

// Two sessions on the same frame make two steps, however many actions each one had. The second
// writes over a "ck_" picture that already exists, so undo must bring back the file's earlier
// bytes and not just the frame's earlier name.
TEST_F(EditUndoTest, EachSessionIsOneStepThatPutsBackThePictureAndTheHistory) {
  const std::vector<std::string> before = files();
  InitDraw(doc);
  shape(TAV_DRAW_RECT, 20, 20, 100, 100, true);
  shape(TAV_DRAW_LINE, 0, 0, 300, 200);
  EXPECT_EQ(TAVUndo_stepCount(proj), 0) << "the session is still open";
  StopDraw(doc);
  ASSERT_EQ(TAVUndo_stepCount(proj), 1);
  EXPECT_STREQ(TAVUndo_undoName(proj), "Edit Frame");
  const std::vector<std::string> first = files();
  InitDraw(doc);
  shape(TAV_DRAW_ELLIPSE, 150, 150, 250, 220, true);
  StopDraw(doc);
  ASSERT_EQ(TAVUndo_stepCount(proj), 2);
  const std::vector<std::string> second = files();
  ASSERT_NE(first, second);
  ASSERT_NE(second[1], first[1]) << "the second session rewrote the ck_ picture in place";

  ASSERT_EQ(TAVDocument_undo(doc), 1);
  EXPECT_EQ(files(), first);
  ASSERT_EQ(TAVDocument_undo(doc), 1);
  EXPECT_EQ(files(), before);
  EXPECT_STREQ(frame(0)->fileName, "F0.jpg");
  // Undoing the first session also clears the history name, as the frame had none before it.
  EXPECT_STREQ(frame(0)->drawHistoryFile, "");
  ASSERT_EQ(TAVDocument_redo(doc), 1);
  EXPECT_EQ(files(), first);
  ASSERT_EQ(TAVDocument_redo(doc), 1);
  EXPECT_EQ(files(), second);
  EXPECT_STREQ(frame(0)->fileName, "ck_F0.jpg");
}

TEST_F(EditUndoTest, AVisitToTheEditorTabIsOneStepWhateverFramesItEdits) {
  const std::vector<std::string> before = files();
  // Going to the tab opens the session, so InitDraw is not called here.
  goTo(TAV_INTERFACE_FRAME_EDIT);
  EXPECT_EQ(TAVDocument_menuEnabled(doc, TAV_MENU_UNDO), 0) << "nothing drawn yet";
  shape(TAV_DRAW_RECT, 20, 20, 100, 100, true);
  FrameControl(doc, 1, 1);  // the next frame, inside the editor
  shape(TAV_DRAW_RECT, 200, 150, 300, 230, true);
  EXPECT_EQ(TAVUndo_stepCount(proj), 0);
  // Inside the editor the keys and the menu items are its own history's, not the project's.
  EXPECT_EQ(position(), 32);
  EXPECT_EQ(TAVDocument_menuEnabled(doc, TAV_MENU_UNDO), 1);
  EXPECT_EQ(TAVDocument_menuEnabled(doc, TAV_MENU_REDO), 0);
  // The key moves the position from 32 to 0 within the open history. The menu items follow: with
  // nothing left to undo and one record marked, only redo is enabled.
  TAVDocument_keyDownM(doc, 'z', TAV_MODIFIER_CONTROL);
  EXPECT_EQ(position(), 0);
  EXPECT_EQ(TAVDocument_menuEnabled(doc, TAV_MENU_UNDO), 0);
  EXPECT_EQ(TAVDocument_menuEnabled(doc, TAV_MENU_REDO), 1);
  TAVDocument_keyDownM(doc, 'y', TAV_MODIFIER_CONTROL);
  EXPECT_EQ(position(), 32);
  EXPECT_EQ(TAVDocument_menuEnabled(doc, TAV_MENU_REDO), 0);
  // Leaving the tab ends the visit, and only now does its single step appear, covering both
  // frames.
  goTo(TAV_INTERFACE_MANAGER);
  ASSERT_EQ(TAVUndo_stepCount(proj), 1);
  const std::vector<std::string> after = files();
  EXPECT_NE(after[3], before[3]) << "frame 1's picture was written";
  ASSERT_EQ(TAVDocument_undo(doc), 1);
  EXPECT_EQ(files(), before);
  ASSERT_EQ(TAVDocument_redo(doc), 1);
  EXPECT_EQ(files(), after);
}

// The project's undo must also take back the history file on disk, since the next session replays
// its drawing from there. The two points checked lie inside the first and the second rectangle.
TEST_F(EditUndoTest, AnUndoneSessionStartsTheNextOneFromTheOlderDrawing) {
  InitDraw(doc);
  shape(TAV_DRAW_RECT, 20, 20, 100, 100, true);
  StopDraw(doc);
  InitDraw(doc);
  shape(TAV_DRAW_RECT, 200, 150, 300, 230, true);
  StopDraw(doc);
  ASSERT_EQ(TAVDocument_undo(doc), 1);
  InitDraw(doc);
  EXPECT_EQ(drawingAt(60, 60), 0xFFFF0000u) << "the first session's drawing is there";
  EXPECT_EQ(drawingAt(250, 190) >> 24, 0u) << "the undone session's is not";
  StopDraw(doc);
}

TEST_F(EditUndoTest, ATemplateBatchIsOneStep) {
  InitDraw(doc);
  shape(TAV_DRAW_RECT, 0, 0, 320, 240, true);
  SaveTemplate(doc);
  StopDraw(doc);
  // The session that made the template has already added a step, so the batch is measured from
  // here: three frames must add exactly one.
  const int steps = TAVUndo_stepCount(proj);
  const std::vector<std::string> before = files();
  select(0, 3);
  BatchApply(doc);
  ASSERT_EQ(TAVUndo_stepCount(proj), steps + 1);
  EXPECT_STREQ(TAVUndo_undoName(proj), "Apply Template");
  const std::vector<std::string> after = files();
  ASSERT_NE(after, before);
  ASSERT_EQ(TAVDocument_undo(doc), 1);
  // Frame 0 goes back to the picture and history of its own session, not to its state before any
  // drawing.
  EXPECT_EQ(files(), before);
  ASSERT_EQ(TAVDocument_redo(doc), 1);
  EXPECT_EQ(files(), after);
}

}  // namespace
}  // namespace drawtest

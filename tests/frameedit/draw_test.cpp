// The drawing engine on a real project: history files byte for byte through drawing, undo,
// redo and revert, damaged histories, templates, and what a session leaves in the project.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "frameedit/draw_fixture.h"
#include "image/chromakey.h"
#include "project/project_jpeg.h"
#include "timeline/frame_operations.h"
#include "support/test_util.h"

namespace drawtest {
namespace {

// Both must equal what the fixture's SetUp stores in frameEdit, because the expected bytes are
// built from them.
const int kW = 8;  // the fixture's brush width
const int kRed = 0xFF0000;

// The order of the arguments is the order of the words in the file: status at byte 0, kind at 4,
// the two points from 8, width at 24 and colour at 28. The fill flag is not a word of its own but
// is or-ed into the width.
Rec rec(int status, int kind, int x, int y, int x2, int y2, int width = kW, int color = kRed) {
  return Rec{{status, kind, x, y, x2, y2, width, color}};
}

// A w x h grey JPEG; with claimW, its header says claimW x claimH (a damaged file).
std::string greyJpeg(int w, int h, int claimW = 0, int claimH = 0) {
  std::vector<uint8_t> argb(size_t(w) * h * 4, 128), jpeg;
  tavjpeg::encode(argb.data(), w, h, 90, jpeg);
  for (size_t i = 0; claimW && i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = uint8_t(claimH >> 8);
      jpeg[i + 6] = uint8_t(claimH);
      jpeg[i + 7] = uint8_t(claimW >> 8);
      jpeg[i + 8] = uint8_t(claimW);
      break;
    }
  return std::string(jpeg.begin(), jpeg.end());
}

// The editor opens a picture at its own size when that is a size a frame can have, and at the
// project's (160 x 120) otherwise: a damaged file claiming 12000 x 9000 makes no editor
// buffers of that size.
TEST_F(DrawTest, APictureNoFrameCanBeIsEditedAtTheProjectsSize) {
  struct Case { const char *what; std::string bytes; int w, h; };
  const Case cases[] = {
      {"its own frame size", greyJpeg(320, 240), 320, 240},
      {"claims 12000 x 9000", greyJpeg(64, 48, 12000, 9000), 160, 120},
      {"claims 3000 x 200", greyJpeg(64, 48, 3000, 200), 160, 120},
  };
  TAVFrame *frame = doc->playback.currentFrame;
  ASSERT_NE(frame, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(daxtest::writeFile(folder + "/Images/" + frame->origFileName, c.bytes));
    UpdateFrameEditTexture(doc, 1);
    ASSERT_NE(doc->frameEdit.frameWorld, nullptr);
    EXPECT_EQ(TAV_getGWorldWidth(doc->frameEdit.frameWorld), c.w);
    EXPECT_EQ(TAV_getGWorldHeight(doc->frameEdit.frameWorld), c.h);
    EXPECT_EQ(TAV_getGWorldWidth(doc->frameEdit.drawingWorld), c.w);
    EXPECT_FLOAT_EQ(gFrameEditRatioX, c.w / 640.0f);
  }
}

// Three points give three records, and undo goes back to offset 0, the start of the whole stroke.
// The rectangle then overwrites only the stroke's first record, so two stale segments remain
// behind it. The first of them must get status 170, or a replay would run on into the old stroke.
TEST_F(DrawTest, StrokeUndoRectangleLeavesTheRectangleOverTheStrokeStart) {
  InitDraw(doc);
  stroke(TAV_DRAW_PENCIL, {{40, 40}, {80, 40}, {120, 40}});
  EXPECT_EQ(drawingAt(80, 40), 0xFFFF0000u);
  TAVDraw_undo(doc);
  EXPECT_EQ(position(), 0);
  EXPECT_EQ(drawingAt(80, 40) >> 24, 0u);
  shape(TAV_DRAW_RECT, 200, 200, 300, 260, true);
  const std::string want = bytesOf({rec(0, 7, 200, 200, 300, 260, kW | TAV_HISTORY_FILL),
                                    rec(170, 1, 40, 40, 80, 40), rec(0, 1, 80, 40, 120, 40)},
                                   true);
  // The last segment keeps status 0: the 170 in front of it is enough to keep it from being
  // replayed.
  EXPECT_EQ(history(), want);
  // Replay from the original shows only the rectangle.
  TAVDraw_redo(doc);  // nothing is marked: a plain replay
  EXPECT_EQ(drawingAt(250, 230), 0xFFFF0000u);
  EXPECT_EQ(drawingAt(80, 40) >> 24, 0u);
  // The replay stops at the 170 record, so the next record would go to byte 32, over the stale
  // segments.
  EXPECT_EQ(position(), 32);
}

// The position goes 96, 64, 32 through the two undos and back to 64 with the redo. Undone records
// stay in the file with status 255, and redo clears the mark of the earliest one, here the line,
// so the ellipse is still marked at the end.
TEST_F(DrawTest, UndoTwiceRedoOnceBringsBackOnlyTheFirstUndone) {
  InitDraw(doc);
  shape(TAV_DRAW_RECT, 20, 20, 100, 100, true);
  shape(TAV_DRAW_LINE, 300, 300, 400, 300);
  shape(TAV_DRAW_ELLIPSE, 450, 100, 600, 200, true);
  TAVDraw_undo(doc);
  TAVDraw_undo(doc);
  EXPECT_EQ(position(), 32);
  EXPECT_EQ(drawingAt(350, 300) >> 24, 0u);
  TAVDraw_redo(doc);
  EXPECT_EQ(position(), 64);
  EXPECT_EQ(history(), bytesOf({rec(0, 7, 20, 20, 100, 100, kW | TAV_HISTORY_FILL), rec(0, 6, 300, 300, 400, 300),
                                rec(255, 8, 450, 100, 600, 200, kW | TAV_HISTORY_FILL)},
                               true));
  EXPECT_EQ(drawingAt(60, 60), 0xFFFF0000u);
  EXPECT_EQ(drawingAt(350, 300), 0xFFFF0000u);
  EXPECT_EQ(drawingAt(525, 150) >> 24, 0u);
}

// The stroke takes records 0 and 1, the rectangle 2 and the mirror 3. Only the first record of an
// action carries the undone mark, so record 1 stays unmarked, and the first redo has to take both
// stroke records together.
TEST_F(DrawTest, RevertThenRedoThreeTimesBringsEveryActionBackInOrder) {
  InitDraw(doc);
  stroke(TAV_DRAW_PENCIL, {{40, 40}, {80, 40}});
  shape(TAV_DRAW_RECT, 200, 200, 300, 260);
  shape(TAV_DRAW_MIRROR, 0, 0, 0, 0);
  const std::string live = history();
  TAVDraw_revert(doc);
  EXPECT_EQ(position(), 0);
  std::string marked = live;
  // The status is a little-endian word, so writing its lowest byte turns 0 into 255.
  for (int r : {0, 2, 3}) marked[32 * r] = (char)255;  // stroke start, rectangle, mirror
  EXPECT_EQ(history(), marked);
  // The mirror had put the stroke's x = 40 end at 640 - 40 = 600; after the revert nothing may be
  // left there.
  EXPECT_EQ(drawingAt(600, 40) >> 24, 0u);
  // The first redo passes two records, 64 bytes, and the others one record of 32 each.
  const long positions[] = {64, 96, 128};
  for (int i = 0; i < 3; ++i) {
    TAVDraw_redo(doc);
    EXPECT_EQ(position(), positions[i]) << "redo " << i;
  }
  EXPECT_EQ(history(), live);
  // The mirror moved the stroke to the other side: 640 - 60.
  EXPECT_EQ(drawingAt(640 - 60, 40), 0xFFFF0000u);
  EXPECT_EQ(drawingAt(60, 40) >> 24, 0u);
}

// An existing file of zero bytes is valid. Opening it must not add an end marker, and neither must
// an undo that finds no action.
TEST_F(DrawTest, EmptyHistoryReplaysNothing) {
  ASSERT_TRUE(daxtest::writeFile(historyPath(0), ""));
  InitDraw(doc);
  EXPECT_EQ(position(), 0);
  EXPECT_EQ(history(), "");
  TAVDraw_undo(doc);  // nothing to undo: the file stays empty
  EXPECT_EQ(history(), "");
}

TEST_F(DrawTest, EachRecordIsInTheFileBeforeTheNextAction) {
  InitDraw(doc);
  shape(TAV_DRAW_RECT, 20, 20, 100, 100);
  // Read through the file system, not the session's handle.
  EXPECT_EQ(history(), bytesOf({rec(0, 7, 20, 20, 100, 100)}, true));
  shape(TAV_DRAW_LINE, 1, 2, 3, 4);
  EXPECT_EQ(history(), bytesOf({rec(0, 7, 20, 20, 100, 100), rec(0, 6, 1, 2, 3, 4)}, true));
}

// One prepared history file and the state InitDraw must reach from it.
struct BadCase {
  const char *what;
  std::string bytes;
  long position;   // where the next record goes
  bool rectDrawn;  // the sound rectangle at the start is shown
};

// Written without an end marker, so that a case can put more bytes or records directly behind it.
std::string rectBytes() { return bytesOf({rec(0, 7, 20, 20, 100, 100, kW | TAV_HISTORY_FILL)}, false); }

// The positions show what replay counts. With 32 + 9 bytes the partial tail is dropped and the
// position is 32, and 20 bytes hold no record at all. Unknown kinds are stepped over but keep
// their place, so the rectangle behind two of them ends at 96. Five records with extreme numbers
// end at 160. An unknown status stops replay in front of its record, which leaves 32.
TEST_F(DrawTest, DamagedHistoriesReplayWhatIsSound) {
  const BadCase cases[] = {
      {"a size that is not a multiple of 32", rectBytes() + std::string(9, '\x01'), 32, true},
      {"a truncated record only", rectBytes().substr(0, 20), 0, false},
      {"unknown kinds", bytesOf({rec(0, 99, 1, 2, 3, 4), rec(0, -5, 0, 0, 0, 0)}, false) + rectBytes(), 96, true},
      {"huge coordinates and widths",
       rectBytes() + bytesOf({rec(0, 7, INT_MAX, INT_MIN, INT_MIN, INT_MAX, 0x1FFFF),
                              rec(0, 1, INT_MIN, 5, INT_MAX, 5, 0xFFFF), rec(0, 12, INT_MAX, INT_MAX, 1 << 30, 0),
                              rec(0, 8, -1000000, 3, 1000000, 3, 0xFFFF)},
                             false),
       160, true},
      {"an unknown status ends replay", rectBytes() + bytesOf({rec(3, 7, 0, 0, 640, 480)}, false), 32, true},
  };
  for (const BadCase &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(daxtest::writeFile(historyPath(0), c.bytes));
    InitDraw(doc);
    EXPECT_EQ(position(), c.position);
    if (!c.rectDrawn) {
      EXPECT_EQ(drawingAt(60, 60) >> 24, 0u);
    } else if (std::string(c.what) != "huge coordinates and widths") {
      EXPECT_EQ(drawingAt(60, 60), 0xFFFF0000u);  // the huge ones paint over it
    }
    // The session has to end before the next case writes the same history path.
    StopDraw(doc);
  }
}

// The history path is a symbolic link to a file outside the project. The session must put a
// regular file in its place, and the link's target must keep its content.
TEST_F(DrawTest, AHistoryThatLinksOutOfTheProjectIsReplacedNotFollowed) {
  const std::string outside = workspace.file("elsewhere.bin");
  ASSERT_TRUE(daxtest::writeFile(outside, "keep"));
  ASSERT_EQ(symlink(outside.c_str(), historyPath(0).c_str()), 0);
  InitDraw(doc);
  shape(TAV_DRAW_RECT, 20, 20, 100, 100, true);
  EXPECT_EQ(drawingAt(60, 60), 0xFFFF0000u);
  StopDraw(doc);
  struct stat st;
  // lstat looks at the path itself; stat would follow a link and report a regular file even if the
  // link were still there.
  ASSERT_EQ(lstat(historyPath(0).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(history(), bytesOf({rec(0, 7, 20, 20, 100, 100, kW | TAV_HISTORY_FILL)}, true));
  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(outside, bytes));
  EXPECT_EQ(bytes, "keep");
  EXPECT_STREQ(frame(0)->fileName, "ck_F0.jpg");
}

// Opening and closing is enough to switch the frame, with no action in between. The original name
// is kept in origFileName. The stored history name has no "h_" prefix, though the file on disk
// does.
TEST_F(DrawTest, ASessionWithoutDrawingSwitchesTheFrameToItsCkPicture) {
  InitDraw(doc);
  StopDraw(doc);
  TAVFrame *f = frame(0);
  EXPECT_STREQ(f->fileName, "ck_F0.jpg");
  EXPECT_STREQ(f->origFileName, "F0.jpg");
  EXPECT_STREQ(f->drawHistoryFile, "F0.slg");
  std::string bytes;
  EXPECT_TRUE(daxtest::readFile(imagePath("ck_F0.jpg"), bytes));
  EXPECT_TRUE(proj->modified);
}

TEST_F(DrawTest, StoppingSavesTheDrawingIntoTheCkPictureOnly) {
  InitDraw(doc);
  // At ratio 0.25 this covers 80 by 60 pixels in the lower left, which are rows 60 to 119 of the
  // picture.
  shape(TAV_DRAW_RECT, 0, 0, 320, 240, true);
  std::string before;
  daxtest::readFile(imagePath("F0.jpg"), before);
  StopDraw(doc);
  std::string after;
  daxtest::readFile(imagePath("F0.jpg"), after);
  EXPECT_EQ(before, after);  // the original never changes
  GWorldPtr ck = nullptr;
  ASSERT_TRUE(TAV_createGWorldFromFile(imagePath("ck_F0.jpg").c_str(), &ck));
  int r, g, b;
  // The colour checks leave a margin because JPEG does not keep exact values.
  getPixel(ck->baseAddr, ck->rowBytes, 20, 100, &r, &g, &b);  // inside the rectangle (bottom-left)
  EXPECT_GT(r, 230);
  EXPECT_LT(g, 25);
  getPixel(ck->baseAddr, ck->rowBytes, 140, 10, &r, &g, &b);  // the original's colour
  EXPECT_NEAR(r, 0, 12);
  EXPECT_NEAR(g, 200, 12);
  TAV_deleteGWorld(&ck);
}

// Widths are in the editor's units: both tools scale them to the picture, so an eraser takes
// away exactly what a pencil of the same width painted.
TEST_F(DrawTest, EraserAndPencilWidthsScaleAlike) {
  // At ratio 0.25, width 40 is 10 pixels and width 16 is 4. The pencil runs across the middle and
  // the eraser crosses it from bottom to top at column 80.
  InitDraw(doc);
  ASSERT_FLOAT_EQ(gFrameEditRatioX, 0.25f);
  doc->frameEdit.lineWidth = 40;  // 10 image pixels for the pencil
  stroke(TAV_DRAW_PENCIL, {{0, 240}, {640, 240}});
  doc->frameEdit.lineWidth = 16;  // 4 image pixels for the eraser
  stroke(TAV_DRAW_ERASER, {{320, 0}, {320, 480}});
  GWorldPtr d = doc->frameEdit.drawingWorld;
  int paintedRows = 0, clearedCols = 0;
  // Byte 0 of a pixel is its alpha. Column 10 is far from the eraser's path, so the pencil's full
  // height is counted.
  for (int row = 0; row < 120; ++row) paintedRows += d->baseAddr[row * d->rowBytes + 4 * 10] == 255;
  // Row 60 lies inside the pencil's band, so a zero alpha there can only come from the eraser.
  for (int col = 0; col < 160; ++col) clearedCols += d->baseAddr[60 * d->rowBytes + 4 * col] == 0;
  EXPECT_EQ(paintedRows, 10);
  EXPECT_EQ(clearedCols, 4);
  // The same width along the pencil's own path leaves nothing of it.
  doc->frameEdit.lineWidth = 40;
  stroke(TAV_DRAW_ERASER, {{0, 240}, {640, 240}});
  int left = 0;
  for (int row = 0; row < 120; ++row)
    for (int col = 0; col < 160; ++col) left += d->baseAddr[row * d->rowBytes + 4 * col] != 0;
  EXPECT_EQ(left, 0);
}

TEST_F(DrawTest, TextRecordsPlaceCharactersOneAfterAnother) {
  // The start record places the text and leaves x alone. Each character then takes its code from
  // mouseX, is recorded at the current x, and moves x on for the next one. The size of that step
  // is read back instead of fixed, so the test only requires that it is positive.
  InitDraw(doc);
  doc->frameEdit.lineWidth = 20;
  shape(TAV_DRAW_TEXT_START, 100, 200, 100, 200);
  auto &e = doc->frameEdit;
  e.mouseX = 'a', e.mouseY = 0;
  TAVDraw_act(doc, TAV_DRAW_CHARACTER, e.lineWidth);
  int afterA = e.x;
  EXPECT_GT(afterA, 100);
  EXPECT_EQ(e.y, 200);
  e.mouseX = 'b';
  TAVDraw_act(doc, TAV_DRAW_CHARACTER, e.lineWidth);
  EXPECT_GT(e.x, afterA);
  EXPECT_EQ(history(), bytesOf({rec(0, 10, 100, 200, 100, 200, 20), rec(0, 12, 100, 200, 'a', 0, 20),
                                rec(0, 12, afterA, 200, 'b', 0, 20)},
                               true));
}

TEST_F(DrawTest, TemplateAppliedTwiceReplaysItsActionsTwice) {
  InitDraw(doc);
  shape(TAV_DRAW_RECT, 20, 20, 100, 100, true);
  SaveTemplate(doc);
  std::string tmpl;
  ASSERT_TRUE(daxtest::readFile(folder + "/Data/template.slg", tmpl));
  // A template holds the live records and closes with a record of status 170 and zeros, where a
  // history has the 4-byte end marker.
  EXPECT_EQ(tmpl, bytesOf({rec(0, 7, 20, 20, 100, 100, kW | TAV_HISTORY_FILL), rec(170, 0, 0, 0, 0, 0, 0, 0)}, false));
  StopDraw(doc);

  // The frame pointer and its number are separate fields, so they are changed together, and only
  // while no session is open.
  doc->playback.currentFrame = frame(1);
  doc->playback.currentFrameNumber = 1;
  InitDraw(doc);
  shape(TAV_DRAW_LINE, 300, 300, 400, 300);
  TAVDraw_ApplyTemplate(doc);
  TAVDraw_ApplyTemplate(doc);
  EXPECT_EQ(position(), 96);
  // One line and two copies of the template are 96 bytes, plus 4 for the marker. What may follow
  // in the file is left out of the comparison.
  EXPECT_EQ(history(1).substr(0, 100),
            bytesOf({rec(0, 6, 300, 300, 400, 300), rec(0, 7, 20, 20, 100, 100, kW | TAV_HISTORY_FILL),
                     rec(0, 7, 20, 20, 100, 100, kW | TAV_HISTORY_FILL)},
                    true));
  EXPECT_EQ(drawingAt(60, 60), 0xFFFF0000u);
  EXPECT_EQ(drawingAt(350, 300), 0xFFFF0000u);
  // Later actions follow the template.
  shape(TAV_DRAW_LINE, 1, 1, 2, 2);
  // The new record replaces the marker at byte 96, so the template's closing record has not moved
  // the position.
  EXPECT_EQ(history(1).substr(96, 32), bytesOf({rec(0, 6, 1, 1, 2, 2)}, false));
}

// No template has been saved in this project, so applying one must change neither the bytes nor
// the position of 32.
TEST_F(DrawTest, MissingTemplateDoesNothing) {
  InitDraw(doc);
  shape(TAV_DRAW_LINE, 300, 300, 400, 300);
  const std::string before = history();
  TAVDraw_ApplyTemplate(doc);
  EXPECT_EQ(history(), before);
  EXPECT_EQ(position(), 32);
}

TEST_F(DrawTest, BatchApplyPutsTheTemplateOnEverySelectedFrame) {
  InitDraw(doc);
  shape(TAV_DRAW_RECT, 0, 0, 320, 240, true);
  SaveTemplate(doc);
  StopDraw(doc);
  // Frame 0 already has this rectangle from its own session and is selected as well, so its
  // history ends up with two equal records.
  select(0, 3);
  doc->playback.currentFrame = frame(1);
  doc->playback.currentFrameNumber = 1;
  // Drops the requests made so far, so that the progress list below holds only those of the batch.
  doctest::gRequests.clear();
  BatchApply(doc);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(history(i).substr(0, 32), bytesOf({rec(0, 7, 0, 0, 320, 240, kW | TAV_HISTORY_FILL)}, false));
    EXPECT_EQ(std::string(frame(i)->fileName), "ck_F" + std::to_string(i) + ".jpg");
    GWorldPtr ck = nullptr;
    ASSERT_TRUE(TAV_createGWorldFromFile(imagePath(frame(i)->fileName).c_str(), &ck));
    int r, g, b;
    getPixel(ck->baseAddr, ck->rowBytes, 20, 100, &r, &g, &b);
    EXPECT_GT(r, 230);
    EXPECT_LT(g, 25);
    TAV_deleteGWorld(&ck);
  }
  // Frame 0's own rectangle plus the template's: applied once more.
  EXPECT_EQ(history(0).substr(32, 32), bytesOf({rec(0, 7, 0, 0, 320, 240, kW | TAV_HISTORY_FILL)}, false));
  std::vector<std::string> progress;
  for (const auto &r : doctest::gRequests)
    if (r.code >= TAV_REQUEST_PROGRESS_START && r.code <= TAV_REQUEST_PROGRESS_STOP)
      progress.push_back(std::to_string(r.code) + ":" + r.text);
  // The start carries the number of frames, each step the index of its frame, and the stop no
  // text.
  EXPECT_EQ(progress, (std::vector<std::string>{"21:3", "22:0", "22:1", "22:2", "23:"}));
  // The batch visits other frames but must return to the one that was current, with no session
  // left open.
  EXPECT_EQ(doc->playback.currentFrameNumber, 1);
  EXPECT_FALSE(TAVDraw_sessionOpen(doc));
}

// A painted frame duplicated keeps its drawing: the copy's history is the one its editor
// opens, so painting on the copy (or applying a template to it) starts from the strokes the
// copy shows instead of losing them.
TEST_F(DrawTest, ADuplicatedPaintedFrameKeepsItsHistory) {
  doc->frameEdit.lineWidth = 40;  // 10 pixels: clear of the JPEG's colour bleeding
  InitDraw(doc);
  stroke(TAV_DRAW_PENCIL, {{40, 40}, {200, 40}});
  StopDraw(doc);
  ASSERT_EQ(std::string(frame(0)->fileName), "ck_F0.jpg");
  const std::string painted = history(0);
  ASSERT_FALSE(painted.empty());

  select(0, 1);
  TAVDocument_copyFrames(doc);
  TAVFrame *copy = frame(1);
  ASSERT_EQ(std::string(copy->fileName).rfind("ck_", 0), 0u) << copy->fileName;
  char name[TAV_NAME_LEN];
  ASSERT_TRUE(TAVDraw_historyName(copy->origFileName, name, sizeof name));
  std::string copied;
  ASSERT_TRUE(daxtest::readFile(folder + "/Data/h_" + name, copied)) << "no Data/h_" << name;
  EXPECT_EQ(copied, painted);
  EXPECT_STREQ(copy->drawHistoryFile, name);

  doc->playback.currentFrame = copy;
  doc->playback.currentFrameNumber = 1;
  InitDraw(doc);
  EXPECT_EQ(drawingAt(120, 40), 0xFFFF0000u) << "the copy opens without its stroke";
  shape(TAV_DRAW_RECT, 300, 300, 400, 400, true);
  StopDraw(doc);
  GWorldPtr saved = nullptr;
  ASSERT_TRUE(TAV_createGWorldFromFile(imagePath(copy->fileName).c_str(), &saved));
  int r, g, b;
  getPixel(saved->baseAddr, saved->rowBytes, 30, 120 - 1 - 10, &r, &g, &b);  // (120, 40) in units
  TAV_deleteGWorld(&saved);
  EXPECT_GT(r, 200);
  EXPECT_LT(g, 60);
}

// ---- chroma keying in a session ----

TEST_F(DrawTest, BackgroundFromOutsideIsCopiedOnceAtFrameSize) {
  // The source is 64 by 64, and the copy in the project's Data folder must be scaled to the
  // frame's 160 by 120. Its name begins with "ck_" and ends with the frame's own name.
  InitDraw(doc);
  const std::string outside = workspace.file("backdrop.jpg");
  GWorldPtr pic = nullptr;
  TAV_createGWorldWithSize(&pic, 64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) setPixel(pic->baseAddr, pic->rowBytes, x, y, 0, 0, 250);
  // Saving returns 0 on success, while loading returns true, so the two checks are written
  // differently.
  ASSERT_EQ(TAV_saveGWorldToFile(&pic, outside.c_str()), 0);
  TAV_deleteGWorld(&pic);

  TAVDocument_setChromaBkgdImg(doc, outside.c_str());
  std::string name = frame(0)->chromaImgName;
  ASSERT_EQ(name.rfind("ck_", 0), 0u) << name;
  EXPECT_NE(name.find("_F0.jpg"), std::string::npos);
  EXPECT_EQ(doc->chroma.enabled, 1);
  EXPECT_NE(doc->chroma.back_tex, 0u);
  GWorldPtr copy = nullptr;
  ASSERT_TRUE(TAV_createGWorldFromFile((folder + "/Data/" + name).c_str(), &copy));
  EXPECT_EQ(TAV_getGWorldWidth(copy), 160);
  EXPECT_EQ(TAV_getGWorldHeight(copy), 120);
  TAV_deleteGWorld(&copy);
  StopDraw(doc);

  // The copy chosen again for another frame is used as it is.
  doc->playback.currentFrame = frame(1);
  doc->playback.currentFrameNumber = 1;
  InitDraw(doc);
  TAVDocument_setChromaBkgdImg(doc, (folder + "/Data/" + name).c_str());
  EXPECT_EQ(std::string(frame(1)->chromaImgName), name);
  // The shell test exits with 0 only if exactly one file in Data begins with "ck_", so a second
  // copy would make this fail.
  int copies = daxtest::run("test $(ls '" + folder + "/Data' | grep -c '^ck_') -eq 1");
  EXPECT_EQ(copies, 0);
}

// A background of another shape than the frame fills it, cut evenly where it overhangs and
// never stretched: a 16:9 picture in a 4:3 frame loses its left and right edges, a 4:3 one in
// a 16:9 frame its top and bottom. The pictures carry red bands a tenth wide on the edges to
// be cut and are green elsewhere: the background and its copy in Data show no red, and a
// square drawn in the middle keeps its shape.
struct BackdropCase {
  const char *name;
  int frameW, frameH, pictureW, pictureH;
  bool wide;  // the picture is wider than the frame: its left and right edges go
};

void PrintTo(const BackdropCase &c, std::ostream *os) { *os << c.name; }

class BackdropShapeTest : public tltest::TimelineTest, public ::testing::WithParamInterface<BackdropCase> {
protected:
  void SetUp() override {
    TimelineTest::SetUp();
    makeProject({100}, GetParam().frameW, GetParam().frameH);
  }
  void TearDown() override {
    if (TAVDraw_sessionOpen(doc)) StopDraw(doc);
    TimelineTest::TearDown();
  }
};

TEST_P(BackdropShapeTest, FillsTheFrameWithoutStretching) {
  const BackdropCase &c = GetParam();
  GWorldPtr pic = nullptr;
  TAV_createGWorldWithSize(&pic, c.pictureW, c.pictureH);
  const int side = c.pictureH / 4;  // the square in the middle
  for (int y = 0; y < c.pictureH; ++y)
    for (int x = 0; x < c.pictureW; ++x) {
      const int along = c.wide ? x : y, length = c.wide ? c.pictureW : c.pictureH;
      const bool edge = along < length / 10 || along >= length - length / 10;
      const bool square = std::abs(x - c.pictureW / 2) < side / 2 && std::abs(y - c.pictureH / 2) < side / 2;
      if (square) setPixel(pic->baseAddr, pic->rowBytes, x, y, 0, 0, 250);
      else if (edge) setPixel(pic->baseAddr, pic->rowBytes, x, y, 250, 0, 0);
      else setPixel(pic->baseAddr, pic->rowBytes, x, y, 0, 250, 0);
    }
  const std::string outside = workspace.file("backdrop.jpg");
  ASSERT_EQ(TAV_saveGWorldToFile(&pic, outside.c_str()), 0);
  TAV_deleteGWorld(&pic);

  InitDraw(doc);
  TAVDocument_setChromaBkgdImg(doc, outside.c_str());
  const std::string name = frame(0)->chromaImgName;
  ASSERT_EQ(name.rfind("ck_", 0), 0u) << name;
  GWorldPtr copy = nullptr;
  ASSERT_TRUE(TAV_createGWorldFromFile((folder + "/Data/" + name).c_str(), &copy));
  ASSERT_EQ(TAV_getGWorldWidth(copy), c.frameW);
  ASSERT_EQ(TAV_getGWorldHeight(copy), c.frameH);
  for (GWorldPtr g : {doc->chroma.background, copy}) {
    SCOPED_TRACE(g == copy ? "the copy in Data" : "the background");
    int red = 0, blueCols = 0, blueRows = 0;
    for (int y = 0; y < c.frameH; ++y)
      for (int x = 0; x < c.frameW; ++x) {
        int r, gr, b;
        getPixel(g->baseAddr, g->rowBytes, x, y, &r, &gr, &b);
        red += r > 128 && gr < 128;
        if (b > 128 && gr < 128) {
          blueCols += y == c.frameH / 2;
          blueRows += x == c.frameW / 2;
        }
      }
    EXPECT_EQ(red, 0) << "pixels of the edges to be cut";
    // The square is as wide as it is tall (a pixel or two of JPEG edge either way).
    EXPECT_GT(blueCols, 0);
    EXPECT_NEAR(blueCols, blueRows, 3) << blueCols << " wide, " << blueRows << " tall";
  }
  TAV_deleteGWorld(&copy);
  // The editor's preview is made from the background, so it shows the same cut.
  GWorldPtr thumb = doc->chroma.back_thumb;
  ASSERT_TRUE(thumb);
  int red = 0, blue = 0;
  for (int y = 0; y < TAV_getGWorldHeight(thumb); ++y)
    for (int x = 0; x < TAV_getGWorldWidth(thumb); ++x) {
      int r, gr, b;
      getPixel(thumb->baseAddr, thumb->rowBytes, x, y, &r, &gr, &b);
      red += r > 128 && gr < 128;
      blue += b > 128 && gr < 128;
    }
  EXPECT_EQ(red, 0) << "cut edges in the preview";
  EXPECT_GT(blue, 0);
}

const BackdropCase kBackdrops[] = {
    {"wide_in_4x3", 160, 120, 320, 180, true},
    {"4x3_in_16x9", 320, 180, 160, 120, false},
    {"portrait_in_16x9", 320, 180, 90, 160, false},
};

INSTANTIATE_TEST_SUITE_P(Shapes, BackdropShapeTest, ::testing::ValuesIn(kBackdrops),
                         [](const ::testing::TestParamInfo<BackdropCase> &info) { return std::string(info.param.name); });

TEST_F(DrawTest, ADamagedBackgroundLeavesTheOldOne) {
  InitDraw(doc);
  const std::string good = workspace.file("good.jpg"), bad = workspace.file("bad.jpg");
  GWorldPtr pic = nullptr;
  TAV_createGWorldWithSize(&pic, 32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) setPixel(pic->baseAddr, pic->rowBytes, x, y, 250, 250, 0);
  ASSERT_EQ(TAV_saveGWorldToFile(&pic, good.c_str()), 0);
  TAV_deleteGWorld(&pic);
  // The bytes begin like a JPEG, so a check of the first bytes alone would accept the file; it
  // fails only when it is decoded.
  ASSERT_TRUE(daxtest::writeFile(bad, "\xFF\xD8\xFF\xE0 not really a picture"));
  TAVDocument_setChromaBkgdImg(doc, good.c_str());
  const std::string name = frame(0)->chromaImgName;
  GWorldPtr background = doc->chroma.background;
  TAVDocument_setChromaBkgdImg(doc, bad.c_str());
  TAVDocument_setChromaBkgdImg(doc, workspace.file("missing.jpg").c_str());
  EXPECT_EQ(std::string(frame(0)->chromaImgName), name);
  // The same pointer shows that the background was not replaced, and the pixel read below shows
  // that its content is still the yellow picture.
  EXPECT_EQ(doc->chroma.background, background);
  int r, g, b;
  getPixel(background->baseAddr, background->rowBytes, 5, 5, &r, &g, &b);
  EXPECT_GT(r, 230);
  EXPECT_GT(g, 230);
}

// The first pass keys frame 0 without a background and expects red; the second keys frame 1 with a
// blue one. Using a new frame keeps the first pass's picture and key settings out of the second.
TEST_F(DrawTest, KeyedPixelsShowTheBackgroundOrRedWhenComposited) {
  // Key the frame's own colour, so the whole frame is keyed, then check both fills.
  for (int named = 0; named < 2; ++named) {
    SCOPED_TRACE(named ? "background" : "red");
    TAVFrame *f = frame(named);
    doc->playback.currentFrame = f;
    doc->playback.currentFrameNumber = named;
    InitDraw(doc);
    int r, g, b;
    // The key is read from the loaded picture instead of written as a constant, because JPEG
    // shifts colours slightly.
    getPixel(doc->frameEdit.frameWorld->baseAddr, doc->frameEdit.frameWorld->rowBytes, 80, 60, &r, &g, &b);
    setKeyColor(f, r, g, b);
    const float ranges[6] = {15, 15, 20, 20, 50, 50};
    std::memcpy(f->chromaRange, ranges, sizeof ranges);
    if (named) {
      const std::string pic = workspace.file("blue.jpg");
      GWorldPtr p = nullptr;
      TAV_createGWorldWithSize(&p, 16, 16);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) setPixel(p->baseAddr, p->rowBytes, x, y, 0, 0, 250);
      ASSERT_EQ(TAV_saveGWorldToFile(&p, pic.c_str()), 0);
      TAV_deleteGWorld(&p);
      TAVDocument_setChromaBkgdImg(doc, pic.c_str());
    }
    // The key colour, ranges and background are set before this call, and keying runs last, once
    // the frame is enabled.
    TAVDraw_initChroma(doc);
    f->chromaEnable = 1;
    chromaKey(doc);
    // Alpha 1 marks a keyed pixel. It differs from the 0 that a reveal stroke leaves and from the
    // 255 of an untouched pixel.
    EXPECT_EQ(frameAt(320, 240) >> 24, 1u);
    StopDraw(doc);
    GWorldPtr ck = nullptr;
    ASSERT_TRUE(TAV_createGWorldFromFile(imagePath(f->fileName).c_str(), &ck));
    getPixel(ck->baseAddr, ck->rowBytes, 80, 60, &r, &g, &b);
    if (named) {
      EXPECT_LT(r, 25);
      EXPECT_GT(b, 230);
    } else {
      EXPECT_GT(r, 230);
      EXPECT_LT(b, 25);
    }
    TAV_deleteGWorld(&ck);
  }
}

TEST_F(DrawTest, RevealStrokeClearsTheFrameAndShowsRedWhenComposited) {
  TAVFrame *f = frame(0);
  // Set before InitDraw, so that the session opens with keying on and has the chroma drawing
  // context checked below.
  f->chromaEnable = 1;  // keyed on black: nothing of this frame is keyed
  const float ranges[6] = {15, 15, 20, 20, 50, 50};
  std::memcpy(f->chromaRange, ranges, sizeof ranges);
  InitDraw(doc);
  ASSERT_EQ(doc->chroma.enabled, 1);
  ASSERT_NE(doc->chroma.drawContext, nullptr);
  doc->frameEdit.lineWidth = 40;  // 10 image pixels
  stroke(TAV_DRAW_REVEAL, {{0, 240}, {640, 240}});
  EXPECT_EQ(frameAt(320, 240) >> 24, 0u);
  // y = 400 is row 19, far above the 10-pixel band around the middle, so the frame is untouched
  // there.
  EXPECT_EQ(frameAt(320, 400) >> 24, 255u);
  // Undoing a reveal reports it.
  EXPECT_EQ(UndoDrawFile(doc), 1);
  TAVDraw_redo(doc);
  EXPECT_EQ(frameAt(320, 240) >> 24, 0u);  // replay keys again and keeps the reveal
  StopDraw(doc);
  GWorldPtr ck = nullptr;
  ASSERT_TRUE(TAV_createGWorldFromFile(imagePath(f->fileName).c_str(), &ck));
  int r, g, b;
  getPixel(ck->baseAddr, ck->rowBytes, 80, 60, &r, &g, &b);
  EXPECT_GT(r, 230);
  EXPECT_LT(g, 25);
  getPixel(ck->baseAddr, ck->rowBytes, 80, 10, &r, &g, &b);
  EXPECT_LT(r, 25);
  EXPECT_GT(g, 180);
  TAV_deleteGWorld(&ck);
}

}  // namespace
}  // namespace drawtest

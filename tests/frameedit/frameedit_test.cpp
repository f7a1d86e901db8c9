// The frame edit screen driven through the document's own mouse and key entry points: the
// sliders, the tools and palette, typing, the shortcuts, the viewer's records and the chroma
// controls.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "frameedit/draw_fixture.h"
#include "frameedit/frameedit.h"
#include "image/chromakey.h"
#include "image/image.h"

namespace drawtest {
namespace {

// The viewer's origin on the screen.
const float VX = 154, VY = 115;

// Drives the open editor by mouse and key events given in screen units on an 800 by 600 screen,
// with y counted from the bottom. Results are read back from the document's state, the drawing
// layer and the history, where every edit is a record of eight 4-byte words.
class FrameEditScreenTest : public DrawTest {
protected:
  // Width and colour are set before the editor opens, so each test begins with a 2-unit black
  // brush. A failed assertion here keeps the test body from running without a session.
  void SetUp() override {
    DrawTest::SetUp();
    doc->frameEdit.lineWidth = 2;
    doc->frameEdit.color = 0;
    goTo(TAV_INTERFACE_SNAPSHOT);
    goTo(TAV_INTERFACE_FRAME_EDIT, TAV_TRANSITION_SLIDE_DOWN);
    ASSERT_EQ(doc->currentInterface, TAV_INTERFACE_FRAME_EDIT);
    ASSERT_TRUE(TAVDraw_sessionOpen(doc));
  }
  // The mouse entry points take fractions of the window, so screen point (400, 300) is passed as
  // (0.5, 0.5).
  static TAVPoint at(float x, float y) { return TAVPoint_create(x / 800.0f, y / 600.0f); }
  void press(float x, float y) { TAVDocument_mouseDownM(doc, at(x, y), 0); }
  void dragTo(float x, float y) { TAVDocument_mouseDragM(doc, at(x, y), 0); }
  void release(float x, float y) { TAVDocument_mouseUpM(doc, at(x, y), 0); }
  // A drag in the viewer, in editor units.
  void drawDrag(int x0, int y0, int x1, int y1) {
    // The stop at the midpoint makes two drag events, so a freehand stroke gets two segments
    // before the release adds its own.
    press(VX + x0, VY + y0);
    dragTo(VX + (x0 + x1) / 2.0f, VY + (y0 + y1) / 2.0f);
    dragTo(VX + x1, VY + y1);
    release(VX + x1, VY + y1);
  }
  void key(uint8_t k, uint8_t modifiers = 0) { TAVDocument_keyDownM(doc, k, modifiers); }
  // Reads one word of one 32-byte record; word 4 of record 2 starts at byte 2 * 32 + 4 * 4 = 80. A
  // word past the end of the history gives -1 instead of reading beyond the string.
  int32_t word(int record, int w) {
    std::string h = history();
    int32_t v = -1;
    if ((size_t)(record * 32 + w * 4 + 4) <= h.size()) std::memcpy(&v, h.data() + record * 32 + w * 4, 4);
    return v;
  }
};

TEST_F(FrameEditScreenTest, BrushWidthsAreEvenFromTwoToFiftyTwo) {
  EXPECT_EQ(TAVFrameEdit_brushWidthAt(93), 2);   // the top edge
  EXPECT_EQ(TAVFrameEdit_brushWidthAt(0.5f), 52);  // the bottom edge
  std::set<int> widths;
  // Quarter-unit steps are exact in a float, so the loop reaches 94 itself, and they are fine
  // enough that every width gets hit.
  for (float y = 0; y <= 94; y += 0.25f) {
    press(23 + 5, 315 + y);
    release(23 + 5, 315 + y);
    int w = doc->frameEdit.lineWidth;
    ASSERT_EQ(w % 2, 0) << y;
    widths.insert(w);
  }
  // Even numbers from 2 to 52 make (52 - 2) / 2 + 1 = 26 values, so this count together with the
  // two ends proves that no width is skipped.
  EXPECT_EQ(widths.size(), 26u);
  EXPECT_EQ(*widths.begin(), 2);
  EXPECT_EQ(*widths.rbegin(), 52);
}

TEST_F(FrameEditScreenTest, DisplayTimeSlider) {
  struct Case {
    float x;
    int ms;
  };
  // The left end asks for 10 ms; the program's duration edits keep frames at 33 ms or more.
  const Case cases[] = {{0.5f, 33}, {79, 500}, {165, 1000}, {40, 253}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    // Cleared for each case; otherwise the flag left by the case before would hide an edit that
    // fails to mark the project.
    proj->modified = 0;
    press(330 + c.x, 67);
    release(330 + c.x, 67);
    EXPECT_EQ(frame(0)->visibleTime, c.ms);
    EXPECT_EQ(proj->modified, 1);
    // The other frames keep their 200 ms in total, so the track must follow this frame's new
    // length exactly.
    EXPECT_EQ(trackLength(), c.ms + 200);
  }
}

// At twelve frames a second one frame would last about 83 ms; getting 100 shows that reset does
// not follow the clip's frame rate.
TEST_F(FrameEditScreenTest, ResetGivesAHundredMillisecondsAtTwelveFramesASecond) {
  proj->firstClip->framerate = 12;
  press(330 + 79, 67);
  release(330 + 79, 67);
  ASSERT_EQ(frame(0)->visibleTime, 500);
  // Taken after the slider has set 500 ms, so going back to 100 ms must shorten the project by
  // 400.
  const int runtime = proj->runtime;
  clickAt(438 + 28, 32 + 11);
  EXPECT_EQ(frame(0)->visibleTime, 100);
  EXPECT_EQ(proj->runtime, runtime - 400);
  EXPECT_EQ(proj->firstClip->runtime, 300);
  EXPECT_EQ(trackLength(), 300);
  EXPECT_EQ(frame(0)->frameRatio, 0);
}

TEST_F(FrameEditScreenTest, RangeSliderEndsAndNothingWhileKeyingIsOff) {
  // Points into the frame itself, so it shows later edits; the values before the press therefore
  // need their own copy.
  float *range = frame(0)->chromaRange;
  const float before[6] = {range[0], range[1], range[2], range[3], range[4], range[5]};
  press(12 + 1, 98);
  release(12 + 1, 98);
  EXPECT_EQ(0, std::memcmp(before, range, sizeof before));  // keying is off
  clickAt(10 + 34, 225 + 11);  // enable
  ASSERT_EQ(doc->chroma.enabled, 1);
  press(12 + 0.01f, 98);
  release(12 + 0.01f, 98);
  // Each limit moves between its own two ends, for example the last pair from 20 to 100. The press
  // is a hair inside the left edge, hence the small tolerance here and the tighter comparison at
  // the right end.
  const float left[6] = {10, 10, 0, 0, 20, 20};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(range[i], left[i], 0.02) << i;
  press(12 + 125, 98);
  release(12 + 125, 98);
  const float right[6] = {30, 30, 40, 40, 100, 100};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(range[i], right[i]) << i;
}

// The click writes a start record holding the position, and each key then adds a character record
// with its own x in word 2 and its code in word 4.
TEST_F(FrameEditScreenTest, TextToolTypesAbAndDeleteRemovesTheLastCharacterOnly) {
  clickAt(112 + 12, 515 + 12);  // text tool
  ASSERT_EQ(doc->frameEdit.tool, TAV_DRAW_TEXT_START);
  clickAt(VX + 100, VY + 200);
  key('a');
  key('b');
  EXPECT_EQ(word(0, 1), TAV_DRAW_TEXT_START);
  EXPECT_EQ(word(0, 2), 100);
  EXPECT_EQ(word(0, 3), 200);
  EXPECT_EQ(word(1, 1), TAV_DRAW_CHARACTER);
  EXPECT_EQ(word(1, 4), 'a');
  EXPECT_EQ(word(1, 2), 100);
  EXPECT_EQ(word(2, 1), TAV_DRAW_CHARACTER);
  EXPECT_EQ(word(2, 4), 'b');
  EXPECT_GT(word(2, 2), 100);  // after the "a"
  EXPECT_EQ(word(3, 0), TAV_HISTORY_END);
  // Deleting marks the last character's record as undone and leaves its bytes in the file. The
  // position steps back to 64, just after the two 32-byte records that still count.
  key(127);
  EXPECT_EQ(word(0, 0), 0);
  EXPECT_EQ(word(1, 0), 0);
  EXPECT_EQ(word(2, 0), TAV_HISTORY_UNDONE);
  EXPECT_EQ(position(), 64);
}

TEST_F(FrameEditScreenTest, ToolsPaletteAndTheRevealToolOnlyWhileKeying) {
  struct Tool {
    float x, y;
    int tool;
  };
  // The reveal tool at (47, 515) is left out because it depends on keying; the last entry leaves
  // tool 10 selected for the check that follows.
  const Tool tools[] = {{15, 545, 1}, {47, 545, 6}, {79, 545, 7}, {112, 545, 8},
                        {15, 515, 2}, {79, 515, 9}, {112, 515, 10}};
  for (const Tool &t : tools) {
    clickAt(t.x + 12, t.y + 12);
    EXPECT_EQ(doc->frameEdit.tool, t.tool);
  }
  clickAt(47 + 12, 515 + 12);  // reveal, keying off
  EXPECT_EQ(doc->frameEdit.tool, 10);
  clickAt(10 + 34, 225 + 11);  // enable keying
  clickAt(47 + 12, 515 + 12);
  EXPECT_EQ(doc->frameEdit.tool, TAV_DRAW_REVEAL);
  // Reveal cannot stay selected once keying is off, so the same click that clears the document's
  // and the frame's flags also drops the tool.
  clickAt(10 + 34, 225 + 11);  // keying off again: no tool
  EXPECT_EQ(doc->chroma.enabled, 0);
  EXPECT_EQ(doc->frameEdit.tool, TAV_DRAW_NO_TOOL);
  EXPECT_EQ(frame(0)->chromaEnable, 0);

  struct Swatch {
    float x, y;
    int id, colour;
  };
  // With black last, the colour is 0xFF00FF before its click, so the 0 from SetUp cannot pass for
  // a result.
  const Swatch swatches[] = {{76, 468, 2, 0x00FF00}, {96, 468, 3, 0xFF0000}, {115, 468, 4, 0xFFFF00},
                             {56, 448, 5, 0xFFFFFF}, {76, 448, 6, 0x0000FF}, {96, 448, 7, 0x00FFFF},
                             {116, 448, 8, 0xFF00FF}, {56, 468, 1, 0x000000}};
  for (const Swatch &s : swatches) {
    clickAt(s.x + 7, s.y + 7);
    EXPECT_EQ(doc->frameEdit.colorID, s.id);
    EXPECT_EQ(doc->frameEdit.color, s.colour);
  }
  clickAt(22 + 7, 290 + 7);
  EXPECT_EQ(doc->frameEdit.fillFlag, 1);
  clickAt(22 + 7, 290 + 7);
  EXPECT_EQ(doc->frameEdit.fillFlag, 0);
}

// Undo and redo work on whole actions, though one stroke takes four records: a start, two drag
// segments and the release.
TEST_F(FrameEditScreenTest, StrokesRectanglesAndTheShortcuts) {
  clickAt(15 + 12, 545 + 12);  // pencil
  drawDrag(100, 100, 200, 100);
  EXPECT_EQ(word(0, 1), TAV_DRAW_STROKE_START);
  EXPECT_EQ(word(1, 1), TAV_DRAW_PENCIL);
  EXPECT_EQ(word(1, 2), 100);
  // Words 2 and 4 are the x of a segment's two ends: the first runs from 100 to the midpoint 150,
  // and the release record starts at 200.
  EXPECT_EQ(word(1, 4), 150);
  EXPECT_EQ(word(2, 1), TAV_DRAW_PENCIL);
  EXPECT_EQ(word(3, 1), TAV_DRAW_PENCIL);  // the completed click: from the last point to the mouse
  EXPECT_EQ(word(3, 2), 200);
  EXPECT_EQ(word(4, 0), TAV_HISTORY_END);
  clickAt(79 + 12, 545 + 12);  // rectangle
  clickAt(22 + 7, 290 + 7);    // filled
  drawDrag(300, 300, 400, 400);
  EXPECT_EQ(word(4, 1), TAV_DRAW_RECT);
  // Word 6 packs the line width, 2 from SetUp, together with the fill bit.
  EXPECT_EQ(word(4, 6), 2 | TAV_HISTORY_FILL);
  // The top byte is alpha. The centre of the rectangle is covered only because it is filled; a
  // 2-unit outline would not reach it.
  EXPECT_EQ(drawingAt(350, 350) >> 24, 255u);

  key('z', TAV_MODIFIER_CONTROL);
  EXPECT_EQ(word(4, 0), TAV_HISTORY_UNDONE);
  EXPECT_EQ(drawingAt(350, 350) >> 24, 0u);
  // Shift makes the key arrive as a capital, so redo has to accept 'Z' as well as 'y'.
  key('Z', TAV_MODIFIER_CONTROL | TAV_MODIFIER_SHIFT);
  EXPECT_EQ(word(4, 0), 0);
  EXPECT_EQ(drawingAt(350, 350) >> 24, 255u);
  key('z', TAV_MODIFIER_CONTROL);
  key('z', TAV_MODIFIER_CONTROL);  // the stroke too
  EXPECT_EQ(word(0, 0), TAV_HISTORY_UNDONE);
  // Redo goes forward from the oldest undone action, so one step brings back the stroke and leaves
  // the rectangle undone.
  key('y', TAV_MODIFIER_CONTROL);
  EXPECT_EQ(word(0, 0), 0);
  EXPECT_EQ(word(4, 0), TAV_HISTORY_UNDONE);
}

TEST_F(FrameEditScreenTest, ARectangleReleasedOutsideTheViewerIsNeitherDrawnNorRecorded) {
  clickAt(79 + 12, 545 + 12);
  press(VX + 300, VY + 300);
  dragTo(VX + 500, VY + 400);
  EXPECT_EQ(doc->frameEdit.dragFlag, 1);
  // The point is left of the viewer, since 60 is less than VX, although its height is still within
  // the viewer's.
  dragTo(60, 560);
  release(60, 560);
  EXPECT_EQ(doc->frameEdit.dragFlag, 0);
  EXPECT_EQ(history(), "");
  EXPECT_EQ(drawingAt(400, 350) >> 24, 0u);
}

TEST_F(FrameEditScreenTest, MirrorWritesItsRecordAndMirrorsTheBackgroundToo) {
  clickAt(10 + 34, 225 + 11);  // keying on, with a background
  GWorldPtr pic = nullptr;
  TAV_createGWorldWithSize(&pic, 16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) setPixel(pic->baseAddr, pic->rowBytes, x, y, 0, 0, 250);
  ASSERT_EQ(TAV_saveGWorldToFile(&pic, workspace.file("bg.jpg").c_str()), 0);
  TAV_deleteGWorld(&pic);
  TAVDocument_setChromaBkgdImg(doc, workspace.file("bg.jpg").c_str());
  ASSERT_NE(doc->chroma.background, nullptr);
  GWorldPtr b = doc->chroma.background;
  // The mark is put into the loaded picture, not the file, because JPEG compression would not keep
  // a single pixel's exact values.
  setPixel(b->baseAddr, b->rowBytes, 0, 0, 1, 2, 3);
  clickAt(57 + 18, 38 + 14);
  EXPECT_EQ(history(), bytesOf({Rec{{0, 13, 0, 0, 0, 0, 0, 0}}}, true));
  int r, g, bl;
  // Column 0 lands in the last column of the same row. The pointer taken earlier is still used, so
  // mirroring must work within the same background world.
  getPixel(b->baseAddr, b->rowBytes, TAV_getGWorldWidth(b) - 1, 0, &r, &g, &bl);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(bl, 3);
  clickAt(10 + 18, 38 + 14);  // flip
  EXPECT_EQ(word(1, 1), TAV_DRAW_FLIP);
}

TEST_F(FrameEditScreenTest, KeyColourPickerShowsTheWholeFrameThenKeysWithThePickedColour) {
  const float ranges[6] = {15, 15, 20, 20, 50, 50};
  std::memcpy(frame(0)->chromaRange, ranges, sizeof ranges);
  clickAt(10 + 34, 225 + 11);  // keying on
  int r, g, b;
  // Reads the colour as decoded, since JPEG may shift it from the value the frame was made with.
  getPixel(doc->frameEdit.frameWorld->baseAddr, doc->frameEdit.frameWorld->rowBytes, 5, 5, &r, &g, &b);
  setKeyColor(frame(0), r, g, b);
  chromaKey(doc);
  // A keyed-out pixel has alpha 1, not 0; a fully shown one has 255.
  ASSERT_EQ(frameAt(320, 240) >> 24, 1u);
  clickAt(90 + 25, 224 + 12);  // arm
  EXPECT_EQ(doc->frameEdit.tool, TAV_DRAW_KEY_PICKER);
  // While the picker is armed the keyed-out parts are shown again, so that their colour can be
  // picked.
  EXPECT_EQ(frameAt(320, 240) >> 24, 255u);
  clickAt(90 + 25, 224 + 12);  // disarm without picking: keyed as before
  EXPECT_EQ(doc->frameEdit.tool, TAV_DRAW_NO_TOOL);
  EXPECT_EQ(frameAt(320, 240) >> 24, 1u);
  // With a key that matches nothing the frame is fully opaque, so alpha 1 after the pick can only
  // come from the new key.
  setKeyColor(frame(0), 255, 0, 255);  // a colour not in the frame
  chromaKey(doc);
  ASSERT_EQ(frameAt(320, 240) >> 24, 255u);
  clickAt(90 + 25, 224 + 12);
  // Drops the requests made so far, so the arrow cursor found below must come from the pick.
  doctest::gRequests.clear();
  clickAt(VX + 320, VY + 240);  // pick the frame's own colour
  EXPECT_EQ(doc->frameEdit.tool, TAV_DRAW_NO_TOOL);
  EXPECT_EQ(frameAt(320, 240) >> 24, 1u);
  // The third part of the key colour is its brightness, the largest of red, green and blue.
  EXPECT_NEAR(frame(0)->chromaColor[2], std::max(r, std::max(g, b)), 3);
  EXPECT_EQ(history(), "");  // picking writes nothing
  bool arrow = false;
  for (const auto &q : doctest::gRequests) arrow |= q.code == TAV_REQUEST_SET_CURSOR && q.text == "arrowCursor";
  EXPECT_TRUE(arrow);
}

TEST_F(FrameEditScreenTest, TheBackgroundViewAsksForAnImageOnlyWhileKeying) {
  // The same click is made with keying off and then on, so the count going from 0 to 1 is due to
  // keying alone.
  clickAt(16 + 60, 128 + 40);
  EXPECT_EQ(doctest::countRequests(TAV_REQUEST_CHROMA_IMAGE), 0);
  clickAt(10 + 34, 225 + 11);
  clickAt(16 + 60, 128 + 40);
  EXPECT_EQ(doctest::countRequests(TAV_REQUEST_CHROMA_IMAGE), 1);
}

// The caret changes when the clock passes a whole second, and only then, with the text tool
// chosen, is a new drawing asked for. The test compares the redraw mark before and after a tick;
// its value does not matter.
TEST_F(FrameEditScreenTest, TheTextCaretAsksForADrawingWhenItBlinks) {
  doctest::gClock = 100.25;
  // Ticks before the first reading let redraws still due from opening the screen settle, so they
  // are not taken for a blink.
  TAVDocument_tick(doc);
  TAVDocument_tick(doc);
  uint64_t said = doc->redraw.visible;
  doctest::gClock = 101.25;  // no text tool: the second passing changes nothing drawn
  TAVDocument_tick(doc);
  EXPECT_EQ(doc->redraw.visible, said);
  clickAt(112 + 12, 515 + 12);  // text tool
  TAVDocument_tick(doc);
  said = doc->redraw.visible;
  doctest::gClock = 101.75;  // the same second
  TAVDocument_tick(doc);
  EXPECT_EQ(doc->redraw.visible, said);
  doctest::gClock = 102.25;
  TAVDocument_tick(doc);
  EXPECT_NE(doc->redraw.visible, said);
}

TEST_F(FrameEditScreenTest, EyedropperPicksTheFramesColour) {
  clickAt(79 + 12, 515 + 12);
  clickAt(VX + 320, VY + 240);
  // The palette uses 1 to 8, so 9 stands for a colour taken from the picture.
  EXPECT_EQ(doc->frameEdit.colorID, 9);
  int r = (doc->frameEdit.color >> 16) & 255, g = (doc->frameEdit.color >> 8) & 255;
  EXPECT_NEAR(r, 0, 12);  // frame 0 is (0, 200, 90)
  EXPECT_NEAR(g, 200, 12);
}

TEST_F(FrameEditScreenTest, NextMovesTheSessionAndDoneLeaves) {
  clickAt(584 + 17, 43 + 16);  // next
  EXPECT_EQ(doc->playback.currentFrameNumber, 1);
  EXPECT_EQ(doc->timeline.selectionStart, 1);
  EXPECT_EQ(doc->timeline.selectionRange, 1);
  // Moving on closes the session on frame 0, which gives the frame a new picture file, and opens
  // another on frame 1.
  EXPECT_STREQ(frame(0)->fileName, "ck_F0.jpg");  // the session on frame 0 was saved
  EXPECT_TRUE(TAVDraw_sessionOpen(doc));
  clickAt(533 + 17, 43 + 16);  // previous
  EXPECT_EQ(doc->playback.currentFrameNumber, 0);
  clickAt(533 + 17, 43 + 16);  // stays at the first
  EXPECT_EQ(doc->playback.currentFrameNumber, 0);
  clickAt(654 + 68, 29 + 10);  // done
  finishTransition();
  EXPECT_EQ(doc->currentInterface, TAV_INTERFACE_SNAPSHOT);
  EXPECT_FALSE(TAVDraw_sessionOpen(doc));
  EXPECT_EQ(doc->frameEdit.tool, TAV_DRAW_NO_TOOL);
  // Frame 1 was saved by the click on previous, even though nothing was drawn on it.
  EXPECT_STREQ(frame(1)->fileName, "ck_F1.jpg");
}

// The viewer shows the frame at its own shape, and a stroke lands under the pointer: editor
// units span the picture wherever it lies in the viewer.
struct PlaceCase {
  const char *name;
  int w, h;            // the frame's pixels
  TAVRect picture;     // where it lies in the 640 x 480 viewer
};

// GoogleTest finds this by argument type and prints the case's name in failures instead of its raw
// bytes.
void PrintTo(const PlaceCase &c, std::ostream *os) { *os << c.name; }

const PlaceCase kPlaces[] = {
    {"4x3", 160, 120, {0, 0, 640, 480}},
    {"16x9", 320, 180, {0, 60, 640, 360}},
    {"1280x720", 1280, 720, {0, 60, 640, 360}},
    {"square", 120, 120, {80, 0, 480, 480}},
};

// Builds its own one-frame project for each shape, because the drawing layer has the frame's pixel
// size.
class EditorPlaceTest : public tltest::TimelineTest, public ::testing::WithParamInterface<PlaceCase> {
protected:
  void SetUp() override {
    TimelineTest::SetUp();
    makeProject({100}, GetParam().w, GetParam().h);
    goTo(TAV_INTERFACE_SNAPSHOT);
    goTo(TAV_INTERFACE_FRAME_EDIT, TAV_TRANSITION_SLIDE_DOWN);
    ASSERT_TRUE(TAVDraw_sessionOpen(doc));
    doc->frameEdit.color = 0xFF0000;
    doc->frameEdit.fillFlag = 0;
  }
  void TearDown() override {
    // The test closes the session itself when it runs to the end; this covers one stopped early by
    // an assertion, before the base class takes the project down.
    if (TAVDraw_sessionOpen(doc)) StopDraw(doc);
    TimelineTest::TearDown();
  }
  static TAVPoint at(float x, float y) { return TAVPoint_create(x / 800.0f, y / 600.0f); }
  // The image pixel (column, row from the top) under a point of the viewer, worked out from
  // the picture's place alone.
  void pixelUnder(float vx, float vy, int *col, int *row) const {
    // Viewer y goes up while image rows go down, hence the subtraction from h - 1. For 16x9,
    // viewer point (142, 300) gives column 142 / 640 * 320 = 71 and row 179 - 240 / 360 * 180 =
    // 59.
    const PlaceCase &c = GetParam();
    *col = (int)((vx - c.picture.x) / c.picture.width * c.w);
    *row = c.h - 1 - (int)((vy - c.picture.y) / c.picture.height * c.h);
  }
  static uint32_t argb(GWorldPtr g, int col, int row) {
    // Pixels lie in memory as alpha, red, green, blue; shifting byte by byte gives the same number
    // on any byte order.
    const uint8_t *p = TAV_getGWorldBaseAddr(g) + row * TAV_getGWorldRowBytes(g) + 4 * col;
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
  }
};

TEST_P(EditorPlaceTest, AStrokeLandsUnderThePointer) {
  const PlaceCase &c = GetParam();
  clickAt(15 + 12, 545 + 12);  // pencil
  doc->frameEdit.lineWidth = 20;
  // A short stroke at viewer point (140, 300).
  const float vx = 140, vy = 300;
  TAVDocument_mouseDownM(doc, at(VX + vx, VY + vy), 0);
  TAVDocument_mouseDragM(doc, at(VX + vx + 2, VY + vy), 0);
  TAVDocument_mouseUpM(doc, at(VX + vx + 4, VY + vy), 0);

  // The stroke start names the point in editor units over the picture.
  std::string h;
  // The history is read from disk while the session is still open, so the records must already
  // have reached the file.
  ASSERT_TRUE(daxtest::readFile(folder + "/Data/h_F0.slg", h));
  ASSERT_GE(h.size(), 32u);
  int32_t start[8];
  memcpy(start, h.data(), 32);
  EXPECT_EQ(start[1], TAV_DRAW_STROKE_START);
  // For 16x9 the point (140, 300) becomes (140, (300 - 60) * 480 / 360 = 320); for the square it
  // becomes ((140 - 80) * 640 / 480 = 80, 300).
  EXPECT_EQ(start[2], (int)rint((vx - c.picture.x) * 640 / c.picture.width));
  EXPECT_EQ(start[3], (int)rint((vy - c.picture.y) * 480 / c.picture.height));

  int col = 0, row = 0;
  pixelUnder(vx + 2, vy, &col, &row);
  EXPECT_EQ(argb(doc->frameEdit.drawingWorld, col, row), 0xFFFF0000u) << col << "," << row;
  // Clear a brush width above it; and, where the picture does not fill the viewer, clear
  // where a mapping over the whole viewer would have put the stroke.
  const int halfWidth = (int)ceil(10 * c.w / 640.0);
  // Half the 20-unit brush is 5 pixels in a 320-pixel frame, so this looks 11 rows higher, well
  // clear of the stroke.
  EXPECT_EQ(argb(doc->frameEdit.drawingWorld, col, row - 2 * halfWidth - 1) >> 24, 0u);
  if (c.picture.width < 640 || c.picture.height < 480) {
    // For 16x9 this is row 179 - 112 = 67 against the true 59, far enough apart for the brush not
    // to touch both.
    const int naiveCol = (int)((vx + 2) / 640 * c.w), naiveRow = c.h - 1 - (int)(vy / 480 * c.h);
    EXPECT_EQ(argb(doc->frameEdit.drawingWorld, naiveCol, naiveRow) >> 24, 0u) << naiveCol << "," << naiveRow;
  }

  // On screen: the stroke under the pointer, and the bars in the viewer panels' dark.
  TAVDocument_changed(doc);
  TAVDocument_draw(doc);
  glFinish();
  const daxtest::GLContext &gl = doctest::sharedGL();
  gl.writePNG(daxtest::outputDir("frameedit") + "/place_" + c.name + ".png");
  uint8_t rgb[3];
  gl.pixel((int)(VX + vx + 2), (int)(VY + vy), rgb);
  EXPECT_GT(rgb[0], 230);
  EXPECT_LT(rgb[1], 25);
  // Picks the middle of a bar where there is one: (320, 30) for 16x9 and (40, 240) for the square.
  // The 4x3 frame has no bars, so the point is the viewer's centre and shows the frame.
  const float barX = c.picture.x > 0 ? c.picture.x / 2 : 320, barY = c.picture.y > 0 ? c.picture.y / 2 : 240;
  gl.pixel((int)(VX + barX), (int)(VY + barY), rgb);
  if (c.picture.width < 640 || c.picture.height < 480) {
    EXPECT_EQ(rgb[0], 30);
    EXPECT_EQ(rgb[1], 30);
    EXPECT_EQ(rgb[2], 30);
  } else {
    EXPECT_NEAR(rgb[1], 200, 12);  // the frame itself, (0, 200, 90)
  }

  // The saved picture has the stroke at the same pixel.
  StopDraw(doc);
  GWorldPtr saved = nullptr;
  // The name is read only after the session has stopped, since saving gives the frame a new file.
  // Loading returns 1 for success, unlike saving, which returns 0.
  ASSERT_EQ(TAV_createGWorldFromFile(imagePath(frame(0)->fileName).c_str(), &saved), 1);
  const uint32_t p = argb(saved, col, row);
  TAV_deleteGWorld(&saved);
  // Loose bounds allow for JPEG loss, yet the frame's own green of about 200 would still fail
  // them.
  EXPECT_GT((p >> 16) & 255, 200u);
  EXPECT_LT((p >> 8) & 255, 70u);
}

// Typed text is as tall in the picture as the caret the editor shows for it, whatever the
// frame's size: a capital H of the widest brush's font (52 + 15 units) stands about 0.7 of
// that size, so between the font's half and its whole size in editor units up the picture.
TEST_P(EditorPlaceTest, TypedTextIsAsTallAsItsCaret) {
  const PlaceCase &c = GetParam();
  clickAt(112 + 12, 515 + 12);  // text tool
  doc->frameEdit.lineWidth = 52;
  clickAt(VX + 200, VY + 240);
  TAVDocument_keyDownM(doc, 'H', 0);
  GWorldPtr d = doc->frameEdit.drawingWorld;
  int top = c.h, bottom = -1;
  for (int row = 0; row < c.h; ++row)
    for (int col = 0; col < c.w; ++col)
      if (argb(d, col, row) >> 24) {
        top = std::min(top, row);
        bottom = std::max(bottom, row);
      }
  ASSERT_GE(bottom, top) << "nothing was drawn";
  const double unitsTall = (bottom - top + 1) * 480.0 / c.h, size = 52 + 15;
  EXPECT_GT(unitsTall, size / 2) << (bottom - top + 1) << " rows of " << c.h;
  EXPECT_LT(unitsTall, size) << (bottom - top + 1) << " rows of " << c.h;
}

// The grid's cells are square on the picture: 40 units across on a 4:3 frame, and the same
// step up a frame of any other shape.
TEST_P(EditorPlaceTest, GridCellsAreSquare) {
  const PlaceCase &c = GetParam();
  doc->playback.gridEnabled = 1;
  TAVDocument_changed(doc);
  TAVDocument_draw(doc);
  glFinish();
  const daxtest::GLContext &gl = doctest::sharedGL();
  gl.writePNG(daxtest::outputDir("frameedit") + "/grid_" + c.name + ".png");
  // Where the grid's darkened lines start along a run of viewer points (the frame is
  // (0, 200, 90); under a line its green drops well below 140).
  auto lines = [&](bool across) {
    std::vector<int> at;
    const int n = (int)(across ? c.picture.width : c.picture.height);
    bool before = false;
    for (int i = 0; i < n; ++i) {
      const float vx = across ? c.picture.x + i : c.picture.x + 5;
      const float vy = across ? c.picture.y + 5 : c.picture.y + i;
      uint8_t rgb[3];
      gl.pixel((int)(VX + vx), (int)(VY + vy), rgb);
      const bool dark = rgb[1] < 140;
      if (dark && !before) at.push_back(i);
      before = dark;
    }
    return at;
  };
  const float step = 40 * c.picture.width / 640;
  for (bool across : {true, false}) {
    SCOPED_TRACE(across ? "lines across" : "lines up");
    const std::vector<int> at = lines(across);
    ASSERT_GE(at.size(), 3u);
    for (size_t i = 2; i < at.size(); ++i) EXPECT_NEAR(at[i] - at[i - 1], step, 1.5) << "line " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, EditorPlaceTest, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<PlaceCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drawtest

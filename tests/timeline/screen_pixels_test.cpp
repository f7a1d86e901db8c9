// The capture screen's drawing shortcuts: buttons lying on the untouched screen picture
// leave their own copy of it out. The screen must come out the same as when every button
// paints its rectangle, over a long project at several zoom levels, with a group, a drag
// and a hovered button; and the walk's rule for "untouched" is checked on a small tree.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>

#include "document/screens.h"
#include "gui/gui.h"
#include "image/image.h"
#include "project/project.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"
#include "timeline_fixture.h"

namespace tltest {
namespace {

// The capture root without its declaration: every child paints its own picture.
void PlainSnapshotRoot(TAVView *view, TAVEvent *event) {
  StandardSnapshotViewCallback(view, event);
  TAVScreen_rootBehaviour(view, event, 1);
}

class ScreenPixelsTest;

struct Scene {
  const char *name;
  std::function<void(ScreenPixelsTest *, TAVDocument *)> set;
};

class ScreenPixelsTest : public TimelineTest {
public:
  using TimelineTest::group;
  using TimelineTest::rewriteThumbnail;
  using TimelineTest::select;

protected:
  // Three drawings in a row, the third of which may put kept pictures back: what it shows.
  // The parts' own shortcuts are under test here, not the whole screen's: each drawing comes
  // after a change somewhere, so the whole screen is drawn.
  std::vector<uint8_t> keepDrawing() {
    std::vector<uint8_t> shown;
    for (int i = 0; i < 3; ++i) {
      TAVDocument_changed(doc);
      shown = drawScreen();
    }
    return shown;
  }
  // Each scene comes while the kept pictures are in use, as it would between two camera
  // frames. The third drawing after it must have put `hits`' picture back and must show what
  // drawing everything afresh shows.
  template <size_t N, class Hits>
  void checkKept(const Scene (&scenes)[N], Hits hits) {
    keepDrawing();
    for (const Scene &scene : scenes) {
      SCOPED_TRACE(scene.name);
      const int hitsBefore = hits();
      scene.set(this, doc);
      const std::vector<uint8_t> kept = keepDrawing();
      EXPECT_GT(hits(), hitsBefore) << "the third drawing should put the picture back";
      TAV_setKeptPicturesEnabled(0);
      const std::vector<uint8_t> fresh = drawScreen();
      TAV_setKeptPicturesEnabled(1);
      const int at = firstDifference(kept, fresh);
      EXPECT_EQ(at, -1) << "first differing pixel at " << at % 800 << "," << at / 800;
      keepDrawing();
    }
  }
};

TEST_F(ScreenPixelsTest, ButtonsOnTheUntouchedPictureLookAsIfTheyPaintedIt) {
  makeProject(300, 100);
  goTo(TAV_INTERFACE_SNAPSHOT);
  ASSERT_EQ(doc->rootView->callback, RootSnapshotViewCallback);
  const Scene scenes[] = {
      {"200 frames in view",
       [](ScreenPixelsTest *t, TAVDocument *d) {
         d->timeline.visibleTimeRange = 20000;
         d->timeline.visibleTimeStart = 5000;
         t->select(125, 3);
       }},
      {"20 frames in view",
       [](ScreenPixelsTest *t, TAVDocument *d) {
         d->timeline.visibleTimeRange = 2000;
         d->timeline.visibleTimeStart = 12050;
         t->select(125, 3);
       }},
      {"whole project",
       [](ScreenPixelsTest *t, TAVDocument *d) {
         d->timeline.visibleTimeRange = 30000;
         d->timeline.visibleTimeStart = 0;
         t->select(10, 3);
       }},
      {"a group",
       [](ScreenPixelsTest *t, TAVDocument *d) {
         d->timeline.visibleTimeRange = 20000;
         d->timeline.visibleTimeStart = 5000;
         t->group(130, 10);
         t->select(150, 4);
       }},
      {"dragging two frames",
       [](ScreenPixelsTest *t, TAVDocument *d) {
         d->timeline.visibleTimeRange = 3000;
         d->timeline.visibleTimeStart = 14000;
         t->select(150, 2);
         d->timeline.dragFlag = 1;
         d->timeline.mouse = TAVPoint_create(300, 20);
         d->timeline.offset = TAVPoint_create(10, 0);
       }},
      {"pointer over Snap",
       [](ScreenPixelsTest *, TAVDocument *d) {
         d->timeline.dragFlag = 0;
         TAVDocument_mouseMoveM(d, TAVPoint_create(500 / 800.0f, 220 / 600.0f), 0);
       }},
      {"pointer over a tab",
       [](ScreenPixelsTest *, TAVDocument *d) {
         TAVDocument_mouseMoveM(d, TAVPoint_create(550 / 800.0f, 580 / 600.0f), 0);
       }},
  };
  for (const Scene &scene : scenes) {
    SCOPED_TRACE(scene.name);
    scene.set(this, doc);
    std::vector<uint8_t> quick = drawScreen();
    doc->rootView->callback = PlainSnapshotRoot;
    std::vector<uint8_t> plain = drawScreen();
    doc->rootView->callback = RootSnapshotViewCallback;
    const int at = firstDifference(quick, plain);
    EXPECT_EQ(at, -1) << "first differing pixel at " << at % 800 << "," << at / 800;
  }
  doctest::sharedGL().writePNG(daxtest::outputDir("timeline") + "/capture_screen.png");
}

// ---- the lane's kept picture ----

// While nothing the lane shows changes, it puts back the picture it kept instead of drawing
// again. Whatever changes (view, selection, onion band, pointer over the lane, a thumbnail
// rewritten in its own atlas cell), the screen must be exactly what a fresh drawing gives.
TEST_F(ScreenPixelsTest, TheLanesKeptPictureIsWhatDrawingItAfreshGives) {
  makeProject(300, 100);
  goTo(TAV_INTERFACE_SNAPSHOT);
  doc->timeline.visibleTimeRange = 20000;
  doc->timeline.visibleTimeStart = 5000;
  const Scene scenes[] = {
      {"200 frames in view", [](ScreenPixelsTest *t, TAVDocument *) { t->select(125, 3); }},
      {"another selection", [](ScreenPixelsTest *t, TAVDocument *) { t->select(130, 1); }},
      {"scrolled by one frame", [](ScreenPixelsTest *, TAVDocument *d) { d->timeline.visibleTimeStart += 100; }},
      {"the onion band moves",
       [](ScreenPixelsTest *, TAVDocument *d) {
         d->onionSkinning.enabled = 1;
         d->onionSkinning.currentFrame = TAVProject_getFrame(d->project, 140);
       }},
      {"pointer over the lane",
       [](ScreenPixelsTest *, TAVDocument *d) { TAVDocument_mouseMoveM(d, TAVPoint_create(0.5f, 1 - 120 / 600.0f), 0); }},
      {"a thumbnail rewritten in its own cell",
       [](ScreenPixelsTest *t, TAVDocument *) {
         EXPECT_TRUE(t->rewriteThumbnail(135)) << "the cell was not reused: the batch alone would tell";
       }},
  };
  checkKept(scenes, TAV_frameLaneCacheHits);
}

// ---- the screen's kept picture ----

// The full-screen picture is blitted back from a copy. Whatever happens to the picture's
// texture or to where the screen lands in the window, the screen must be what drawing it
// afresh gives, and the copy must be in use again once things stand still.
TEST_F(ScreenPixelsTest, TheScreensKeptPictureIsWhatDrawingItAfreshGives) {
  makeProject(30, 100);
  goTo(TAV_INTERFACE_SNAPSHOT);
  uint32_t picture = 0;
  TAVGlobal_interfaceTextures(TAV_ARTWORK_SNAPSHOT, &picture, nullptr, nullptr);
  ASSERT_NE(picture, 0u);
  ASSERT_NE(TAV_glTextureVersion(picture), 0u);
  // A picture of stripes, so a stale copy cannot pass for it.
  auto stripes = [](uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> argb((size_t)800 * 600 * 4);
    for (size_t i = 0; i < argb.size(); i += 4) {
      const bool on = (i / 4 / 800) % 8 < 4;
      argb[i] = 255, argb[i + 1] = on ? r : 0, argb[i + 2] = on ? g : 0, argb[i + 3] = on ? b : 0;
    }
    return argb;
  };
  const Scene scenes[] = {
      {"standing still", [](ScreenPixelsTest *, TAVDocument *) {}},
      {"the picture rewritten in place",
       [&](ScreenPixelsTest *, TAVDocument *) {
         std::vector<uint8_t> red = stripes(250, 20, 20);
         TAV_glUpdateTextureFromPixmap(picture, red.data(), GL_UNSIGNED_INT_8_8_8_8, 800 * 4, 0, 0, 800, 600);
       }},
      {"a new picture in its place",
       [&](ScreenPixelsTest *, TAVDocument *) {
         std::vector<uint8_t> green = stripes(20, 240, 20);
         unsigned int made = 0;
         TAV_glCreateTextureFromPixmap(&made, green.data(), GL_UNSIGNED_INT_8_8_8_8, 800 * 600 * 4, 800 * 4, 800,
                                       600);
         TAV_glDeleteTexture(picture);
         *TAVGlobal_pictureSlot(TAV_ARTWORK_SNAPSHOT, 0) = picture = made;
       }},
      {"drawn into the lower left quarter", [](ScreenPixelsTest *, TAVDocument *) { glViewport(0, 0, 400, 300); }},
      {"drawn small, away from the corner", [](ScreenPixelsTest *, TAVDocument *) { glViewport(40, 30, 400, 300); }},
  };
  checkKept(scenes, [this] { return TAV_screenPictureHits(doc); });
  glViewport(0, 0, 800, 600);
  // Put the real pictures back for whatever runs next in this process.
  TAVGlobal_deleteInterface(TAV_INTERFACE_SNAPSHOT);
  TAVGlobal_loadInterface(TAV_INTERFACE_SNAPSHOT);
}

// Drawn turned or at a size that puts the lane's edges between pixels, nothing is kept.
TEST_F(ScreenPixelsTest, NothingIsKeptWhereTheLaneDoesNotFallOnWholePixels) {
  makeProject(40, 100);
  goTo(TAV_INTERFACE_SNAPSHOT);
  TAVView *lane = TAVView_build(nullptr, TimelineFrameDisplayCallback, TAVRect_create(0, 0, 800, 55), 0);
  glViewport(0, 0, 800, 600);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 800, 0, 600, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  const struct {
    const char *name;
    std::function<void()> transform;
  } cases[] = {{"scaled by 0.7", [] { glTranslatef(0, 100, 0), glScalef(0.7f, 0.7f, 1); }},
               {"turned", [] { glTranslatef(400, 300, 0), glRotatef(20, 0, 1, 0); }}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const int hitsBefore = TAV_frameLaneCacheHits();
    for (int i = 0; i < 3; ++i) {
      glLoadIdentity();
      c.transform();
      TAVView_draw(lane, doc);
    }
    glFinish();
    EXPECT_EQ(TAV_frameLaneCacheHits(), hitsBefore);
  }
  glLoadIdentity();
  TAVView_destroy(lane);
}

// ---- the lane's right end ----

// The lane is cut at its right end (x = 800 in its own units) wherever that end falls in
// the window: drawn at half size it must stop half-way across, though the frames go on.
TEST_F(ScreenPixelsTest, TheLaneStopsAtItsRightEndWhenThatIsInsideTheWindow) {
  makeProject(40, 100);
  doc->timeline.visibleTimeStart = 50;
  doc->timeline.visibleTimeRange = 2000;  // the 21st frame reaches 20 units past the end
  TAVView *lane = TAVView_build(nullptr, TimelineFrameDisplayCallback, TAVRect_create(0, 0, 800, 55), 0);
  const struct {
    const char *name;
    float scale;  // of the whole drawing
    int edge;     // window column where the lane ends
  } cases[] = {{"full size", 1.0f, 800}, {"half size", 0.5f, 400}, {"a quarter", 0.25f, 200}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    clearWindow();
    glTranslatef(0, 100, 0);
    glScalef(c.scale, c.scale, 1);
    TAVView_draw(lane, doc);
    glFinish();
    glLoadIdentity();
    uint8_t rgb[3];
    const int y = 100 + (int)(5 * c.scale);  // the cradles' lower band
    doctest::sharedGL().pixel(c.edge - 3, y, rgb);
    EXPECT_GT(rgb[0] + rgb[1] + rgb[2], 300) << "the lane is drawn up to its end";
    if (c.edge < 800) {
      for (int x = c.edge + 1; x < 800; x += 2) {
        doctest::sharedGL().pixel(x, y, rgb);
        ASSERT_EQ(rgb[0] + rgb[1] + rgb[2], 0) << "drawn beyond the lane's end at x " << x;
      }
    }
  }
  TAVView_destroy(lane);
}

// ---- the walk's rule, on a tree of recording views ----

struct Seen {
  const TAVView *view;
  int untouched;
};
std::vector<Seen> gSeen;
const uint32_t kPicture = 77;

void DeclaringRoot(TAVView *view, TAVEvent *event) {
  StandardViewCallback(view, event);
  if (event->code == TAV_EVENT_DRAW) TAV_setScreenBackground(kPicture);
}

void Recorder(TAVView *view, TAVEvent *event) {
  StandardViewCallback(view, event);
  if (event->code == TAV_EVENT_DRAW) gSeen.push_back({view, TAV_onUntouchedBackground(view, kPicture)});
}

int seen(const TAVView *view) {
  for (const Seen &s : gSeen)
    if (s.view == view) return s.untouched;
  return -1;
}

TEST(UntouchedBackground, OnlyChildrenClearOfEverythingDrawnBeforeThemCount) {
  TAVView *root = TAVView_build(nullptr, DeclaringRoot, TAVRect_create(0, 0, 800, 600), 0);
  // Built in reverse drawing order: the last built is drawn first.
  TAVView *alone = TAVView_build(root, Recorder, TAVRect_create(600, 400, 50, 50), 0);
  TAVView *parent = TAVView_build(root, Recorder, TAVRect_create(300, 100, 100, 100), 0);
  TAVView *grandchild = TAVView_build(parent, Recorder, TAVRect_create(10, 10, 20, 20), 0);
  TAVView *nearFirst = TAVView_build(root, Recorder, TAVRect_create(0, 158, 50, 50), 0);
  TAVView *clearOfFirst = TAVView_build(root, Recorder, TAVRect_create(116, 100, 50, 50), 0);
  TAVView *first = TAVView_build(root, Recorder, TAVRect_create(0, 100, 99, 50), 0);
  gSeen.clear();
  TAVView_draw(root, nullptr);
  EXPECT_EQ(seen(first), 1);         // drawn first: only the picture under it
  EXPECT_EQ(seen(clearOfFirst), 1);  // 17 units right of `first`
  EXPECT_EQ(seen(nearFirst), 0);     // 8 units above `first`: its shadow may reach that far
  EXPECT_EQ(seen(parent), 1);        // its own children come after it
  EXPECT_EQ(seen(grandchild), 0);    // over its parent's drawing
  EXPECT_EQ(seen(alone), 0);         // after a view with children, which may draw anywhere

  // Another picture, or no declaration at all, is never on screen already.
  EXPECT_EQ(TAV_onUntouchedBackground(first, kPicture + 1), 0);
  root->callback = StandardViewCallback;
  gSeen.clear();
  TAVView_draw(root, nullptr);
  EXPECT_EQ(seen(first), 0);
  EXPECT_EQ(seen(clearOfFirst), 0);
  TAVView_destroy(root);
}

}  // namespace
}  // namespace tltest

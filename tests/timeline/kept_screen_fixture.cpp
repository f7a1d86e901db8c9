/*
 * Draws each scene with kept pictures on and then once with them off, and compares the pixels.
 * SetUp fixes the project and the view, and checkScenes runs its scenes on one document, so each
 * starts from what the one before it left.
 */
#include "kept_screen_fixture.h"

#include <GL/gl.h>


#include "document/screens.h"
#include "gui/gui.h"

namespace tltest {

void KeptScreenTest::SetUp() {
  TimelineTest::SetUp();
  makeProject(300, 100);
  goTo(TAV_INTERFACE_SNAPSHOT);
  doc->timeline.visibleTimeRange = 20000;
  doc->timeline.visibleTimeStart = 5000;
  select(125, 3);
}

void KeptScreenTest::TearDown() {
  // The switch belongs to no document, so it is turned back on for the tests that follow.
  TAV_setKeptPicturesEnabled(1);
  TimelineTest::TearDown();
}

void KeptScreenTest::checkScenes(const std::vector<KeptScene> &scenes) {
  for (const KeptScene &scene : scenes) {
    SCOPED_TRACE(scene.name);
    std::vector<uint8_t> before;
    for (int i = 0; i < 3; ++i) before = drawScreen();
    EXPECT_FALSE(TAVDocument_needsDraw(doc)) << "nothing changed, yet a drawing is asked for";
    // Read before the change, so that a rise can only come from what follows it.
    const int hits = doc->redraw.screenHits;
    scene.set(this, doc);
    EXPECT_TRUE(TAVDocument_needsDraw(doc)) << "the change asks for no drawing";
    std::vector<uint8_t> kept;
    for (int i = 0; i < 3; ++i) kept = drawScreen();
    EXPECT_GT(doc->redraw.screenHits, hits) << "the screen was not put back whole";
    TAV_setKeptPicturesEnabled(0);
    const std::vector<uint8_t> fresh = drawScreen();
    TAV_setKeptPicturesEnabled(1);
    EXPECT_NE(firstDifference(before, fresh), -1) << "the change shows nothing on screen";
    const int at = firstDifference(kept, fresh);
    EXPECT_EQ(at, -1) << "first differing pixel at " << at % 800 << "," << at / 800;
  }
}

}  // namespace tltest

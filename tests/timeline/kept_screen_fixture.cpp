#include "kept_screen_fixture.h"

#include <GL/gl.h>

#include <cstdio>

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
  TAV_setKeptPicturesEnabled(1);
  TimelineTest::TearDown();
}

static std::string describe(const TAVView *view) {
  if (!view) return "none";
  char text[160];
  snprintf(text, sizeof text, "the view at %.0f,%.0f %.0fx%.0f \"%s\"", view->frame.x, view->frame.y,
           view->frame.width, view->frame.height, view->title ? view->title : "");
  return text;
}

void KeptScreenTest::checkScenes(const std::vector<KeptScene> &scenes) {
  for (const KeptScene &scene : scenes) {
    SCOPED_TRACE(scene.name);
    std::vector<uint8_t> before;
    for (int i = 0; i < 3; ++i) before = drawScreen();
    const int hits = TAV_keptScreenHits();
    scene.set(this, doc);
    std::vector<uint8_t> kept;
    for (int i = 0; i < 3; ++i) kept = drawScreen();
    EXPECT_GT(TAV_keptScreenHits(), hits) << "not kept whole: " << describe(TAV_unansweredView())
                                          << " did not tell what it draws from";
    TAV_setKeptPicturesEnabled(0);
    const std::vector<uint8_t> fresh = drawScreen();
    TAV_setKeptPicturesEnabled(1);
    EXPECT_NE(firstDifference(before, fresh), -1) << "the change shows nothing on screen";
    const int at = firstDifference(kept, fresh);
    EXPECT_EQ(at, -1) << "first differing pixel at " << at % 800 << "," << at / 800;
  }
}

}  // namespace tltest

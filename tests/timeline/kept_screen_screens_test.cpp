// Every screen of an open project, the ones still being built included: at rest nothing asks for a drawing, a
// tick at rest and a pointer move over nothing say nothing changed, and the pointer coming
// over one of its buttons asks for
// one drawing, which the kept screen then shows exactly as drawing it afresh does.
#include <gtest/gtest.h>

#include "document/document.h"
#include "document/screens.h"
#include "kept_screen_fixture.h"

namespace tltest {
namespace {

struct ScreenCase {
  const char *name;
  int interface;
  float x, y;  // a button's middle, screen units (y up)
};

const ScreenCase kScreens[] = {
    {"capture", TAV_INTERFACE_SNAPSHOT, 500, 220},
    {"audio", TAV_INTERFACE_AUDIO, 430 + 80, 195 + 28},
    {"time-lapse", TAV_INTERFACE_TIMELAPSE, 415 + 80, 190 + 28},
    {"timeline manager", TAV_INTERFACE_MANAGER, 424 + 66, 364 + 12},
    {"frame editor", TAV_INTERFACE_FRAME_EDIT, 584 + 17, 43 + 16},
};

TEST_F(KeptScreenTest, EveryScreenAsksForADrawingOnlyWhenItChanged) {
  for (const ScreenCase &s : kScreens) {
    SCOPED_TRACE(s.name);
    goTo(s.interface);
    ASSERT_EQ(doc->currentInterface, s.interface);
    TAVDocument_mouseMoveM(doc, TAVPoint_create(0.5f, 0.3f / 600), 0);
    TAVDocument_tick(doc);  // the first tick fits the strip to the project
    for (int i = 0; i < 3; ++i) drawScreen();
    EXPECT_FALSE(TAVDocument_needsDraw(doc)) << "at rest, a drawing is asked for";
    const uint64_t said = doc->redraw.visible;
    TAVDocument_tick(doc);
    EXPECT_EQ(doc->redraw.visible, said) << "a tick at rest said something changed";
    TAVDocument_mouseMoveM(doc, TAVPoint_create(0.5f + 1.0f / 800, 0.3f / 600), 0);
    EXPECT_FALSE(TAVDocument_needsDraw(doc)) << "a pointer move that changes nothing asks for a drawing";
    checkScenes({{"the pointer over a button", [&s](KeptScreenTest *, TAVDocument *d) {
                    TAVDocument_mouseMoveM(d, TAVPoint_create(s.x / 800, s.y / 600), 0);
                  }}});
  }
}

}  // namespace
}  // namespace tltest

// The capture screen's own views and the screen's frame (tabs, project buttons, the name, the
// help line) kept whole; the strip's and the transport's views have their own tables.
#include <gtest/gtest.h>

#include "document/screens.h"
#include "gui/gui.h"
#include "kept_screen_fixture.h"

namespace tltest {
namespace {

TEST_F(KeptScreenTest, TheCaptureScreensOwnViewsFollowWhatTheyShow) {
  checkScenes({
      {"pointer over Snap",
       [](KeptScreenTest *, TAVDocument *d) { TAVDocument_mouseMoveM(d, TAVPoint_create(500 / 800.0f, 220 / 600.0f), 0); }},
  });
}

}  // namespace
}  // namespace tltest

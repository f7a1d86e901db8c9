// The capture screen kept whole: at rest it asks for no drawing; each change asks for one.
// After the change the screen is drawn three times in a row, and the third drawing puts all
// of it back from the copy kept by the second. That must be exactly what drawing every part
// afresh gives, and it must differ from the screen before the change, or the scene would
// show nothing. A scene that changes the document's fields directly, as a part of the
// studio would, says so with TAVDocument_changed, as that part must.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "timeline_fixture.h"

namespace tltest {

class KeptScreenTest;

struct KeptScene {
  const char *name;
  std::function<void(KeptScreenTest *, TAVDocument *)> set;
};

class KeptScreenTest : public TimelineTest {
public:
  using TimelineTest::group;
  using TimelineTest::select;
  using TimelineTest::showFrame;
  using TimelineTest::goTo;
  using TimelineTest::rewriteThumbnail;
  using TimelineTest::drawScreen;

protected:
  // 300 frames of 100 ms on the capture screen, 200 of them in view, three selected.
  void SetUp() override;
  void TearDown() override;
  // Each scene in turn, the screen standing still between them.
  void checkScenes(const std::vector<KeptScene> &scenes);
};

}  // namespace tltest

// The timeline strip of the shared frame: the time ruler with the playhead, the frame lane
// with its cradles and thumbnails, the audio lane with its envelopes, the scroll bar with
// its arrows and the zoom knob; selecting, dragging and trimming on them. This file holds
// the strip's one record of working state with its reset, and the helpers its parts share:
// the batch renderer (timeline_strip_batch.cpp), the frame lane (timeline_strip_frames.cpp),
// the audio lane (timeline_strip_audio.cpp) and the controls (timeline_strip_controls.cpp).

#include "timeline/timeline_strip.h"

#include <math.h>

#include "document/screens.h"
#include "gui/gl_helpers.h"
#include "timeline/timeline.h"

namespace tl {

StripState gStrip;

void stripHandler(TAVView *view, TAVEvent *event) { TAVScreen_sharedStandard(view, event, StandardViewCallback); }

int holdsPress(TAVDocument *document, TAVView *view) {
  return document->rootView && document->rootView->mouseView == view;
}

float timeAt(TAVDocument *document, float x) {
  return document->timeline.visibleTimeStart + document->timeline.visibleTimeRange * x / 800.0f;
}

void enterHelp(TAVView *view, TAVEvent *event) {
  event->document->contexthelp.stillTime = (int)floor(TAVDocument_now());
  event->document->contexthelp.message = view->contextHelp;
}

// The lanes stop at the screen's right edge. Drawn flat, the viewport already ends there;
// only a turned screen (the 3D transition) would show what lies beyond, and only then is
// the clip plane set: with a software rasterizer it costs on every vertex.
void clipAtRightEdge(void) {
  const TAVWindowMap map = TAV_windowMap();
  double end[2];
  if (TAV_windowMapIsFlat(&map) && TAV_windowPoint(&map, 800, 0, end) &&
      end[0] >= map.viewport[0] + map.viewport[2] - 0.001)
    return;
  static const GLdouble right[4] = {-1, 0, 0, 800};
  glClipPlane(GL_CLIP_PLANE0, right);
  glEnable(GL_CLIP_PLANE0);
}

int isSelected(TAVDocument *document, int index) {
  return index >= document->timeline.selectionStart &&
         index < document->timeline.selectionStart + document->timeline.selectionRange;
}

}  // namespace tl

void TAV_stripReset(void) {
  tl::StripState &s = tl::gStrip;
  s.walk = tl::FrameWalk{};
  s.visited = 0;
  s.batch.clear();
  s.batching = 0;
  // The kept lane's texture stays for reuse; only what it holds is forgotten.
  s.lanePicture.invalidate();
  s.laneKey.clear();
  s.audioShapes.clear();
  s.audioTime = 0;
  for (tl::ArrowState &a : s.arrows) a = tl::ArrowState{};
}

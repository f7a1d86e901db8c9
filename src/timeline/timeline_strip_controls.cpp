// The timeline strip's controls: the time ruler with the playhead, the scroll bar and its
// arrows (with the window following a playing movie), and the zoom knob.

#include <GL/gl.h>
#include <math.h>

#include "document/screens.h"
#include "project/project.h"
#include "timeline/timeline.h"
#include "timeline/timeline_strip.h"

using namespace tl;

// ---- ruler ----

int TAV_rulerStep(int r) {
  // Below a range of 1000000 the steps leave at most 20 ticks in the window: 1999 gives step 100
  // and 9999 gives step 500, both 20 ticks from a start of 0. From 1000000 on the step stays at
  // 120000, so the count grows with the range and the caller's max has to bound it.
  if (r < 2000) return 100;
  if (r < 10000) return 500;
  if (r < 20000) return 1000;
  if (r < 100000) return 5000;
  if (r < 200000) return 10000;
  if (r < 1000000) return 60000;
  return 120000;
}

// Fills times with the multiples of the step that fall in the window, both edges included, and
// returns how many were written, never more than max. With start 1250 and range 5000 the step is
// 500 and the ticks run from 1500 to 6000, ten in all.
int TAV_rulerTicks(int start, int range, int *times, int max) {
  if (range <= 0) return 0;
  int step = TAV_rulerStep(range);
  // The division is done in double so that ceil can round up to the first multiple at or after
  // start; integer division would already have dropped the fraction.
  long t = (long)ceil((double)start / step) * step;
  int count = 0;
  for (; count < max && (t - start) * 800.0 / range <= 800; t += step) times[count++] = (int)t;
  return count;
}

void TimeScaleDisplayCallback(TAVView *view, TAVEvent *event) {
  stripHandler(view, event);
  TAVDocument *document = event->document;
  int range = document->timeline.visibleTimeRange, start = document->timeline.visibleTimeStart;
  switch (event->code) {
    case TAV_EVENT_DRAW: {
      // Both the ticks and the playhead divide by range, so an empty window draws nothing.
      if (range <= 0) break;
      int ticks[64];
      int count = TAV_rulerTicks(start, range, ticks, 64);
      glDisable(GL_TEXTURE_RECTANGLE);
      for (int i = 0; i < count; ++i) {
        int t = ticks[i];
        // The window spans 800 units: with start 1000 and range 4000, time 2000 lands at x 200.
        // The press below runs the same mapping backwards.
        float x = (t - start) * 800.0f / range;
        glColor4f(0.2f, 0.2f, 0.2f, 1);
        glRectf(x, 0, x + 1, 8);
        glPushMatrix();
        glTranslatef(x + 3, 4, 0);
        glScalef(0.8f, 0.8f, 1);
        glPrint(document->font, "%0.1f", t / 1000.0);
        glPopMatrix();
      }
      float x = (document->timeline.currentTime - start) * 800.0f / range;
      glColor4f(0.51f, 0.51f, 1, 1);
      glBegin(GL_POLYGON);
      glVertex2f(x - 6, 7);
      glVertex2f(x - 6, 12);
      glVertex2f(x + 6, 12);
      glVertex2f(x + 6, 7);
      glVertex2f(x, 0);
      glEnd();
      glColor4f(1, 1, 1, 1);
      break;
    }
    case TAV_EVENT_MOUSE_DRAG:
      if (!holdsPress(document, view)) break;
      /* fall through */
    case TAV_EVENT_MOUSE_DOWN: {
      float f = event->x / 800.0f;
      // A drag can leave the ruler while this view still holds the press; the clamp keeps the
      // playhead within the visible window.
      f = f < 0 ? 0 : f > 1 ? 1 : f;
      document->timeline.currentTime = (int)(start + range * f);
      TAVDocument_stopPlayback(document);
      break;
    }
    case TAV_EVENT_MOUSE_ENTER: enterHelp(view, event); break;
    case TAV_EVENT_MOUSE_EXIT: document->contexthelp.message = NULL; break;
    default: break;
  }
}

// ---- scroll bar ----

static int runtime_of(TAVDocument *document) { return document->project ? document->project->runtime : 0; }

// A press on the bar starts a drag, and a press beside it pages the window by 0.9 of its width, so
// a tenth of the old view stays visible. With position 0.1 and 0.2 visible, a press at x 382 is
// fraction 0.5, right of the bar, and moves position to 0.28.
void TAV_scrollBarPress(TAVDocument *document, float x) {
  float p = x / 764.0f;
  p = p < 0 ? 0 : p > 1 ? 1 : p;
  float &position = document->timelineSlider.position;
  float pv = document->timelineScale.percentVisible;
  if (p >= position && p <= position + pv) {
    // The drag works from where the press and the bar were at this moment, so the bar keeps its
    // place under the pointer instead of jumping to it.
    document->timelineSlider.mouseDwnPos = p;
    document->timelineSlider.initialDragPosition = position;
    document->timelineSlider.clickedOnSlider = 1;
    return;
  }
  // A press beside the bar must clear this, or the drag events that follow would move the bar from
  // an earlier press's values.
  document->timelineSlider.clickedOnSlider = 0;
  if (p > position) {
    position += 0.9f * pv;
    if (position > 1 - pv) position = 1 - pv;
  } else {
    position -= 0.9f * pv;
    if (position < 0) position = 0;
  }
  document->timeline.visibleTimeStart = (int)(runtime_of(document) * position);
}

void TAV_scrollBarDrag(TAVDocument *document, float x) {
  if (!document->timelineSlider.clickedOnSlider) return;
  float p = x / 764.0f;
  p = p < 0 ? 0 : p > 1 ? 1 : p;
  // Pressed at 0.15 with the bar at 0.1, a pointer now at 0.4 gives 0.35.
  float c = document->timelineSlider.initialDragPosition - (document->timelineSlider.mouseDwnPos - p);
  float pv = document->timelineScale.percentVisible;
  int runtime = runtime_of(document);
  if (c < 0) {
    document->timelineSlider.position = 0;
    document->timeline.visibleTimeStart = 0;
  } else if (c > 1 - pv) {
    document->timelineSlider.position = 1 - pv;
    // Taken from the range rather than from the fraction, so the window ends exactly at the
    // runtime without rounding.
    document->timeline.visibleTimeStart = runtime - document->timeline.visibleTimeRange;
  } else {
    document->timelineSlider.position = c;
    document->timeline.visibleTimeStart = (int)(runtime * c);
  }
}

// Where the window starts once it has followed a playing movie's time.
static int followed_start(TAVDocument *document) {
  int start = document->timeline.visibleTimeStart;
  if (!document->playback.playing) return start;
  int runtime = runtime_of(document);
  int range = document->timeline.visibleTimeRange;
  int t = document->timeline.currentTime;
  if (t < start) start = t;
  // The window holds still until the time passes its 90% mark, then moves to keep it there: start
  // 0, range 1000 and time 950 give start 50. The cap below keeps the window from running past the
  // movie's end.
  if (t > start + 0.9 * range) {
    int follow = (int)(t - 0.9 * range);
    start = follow < runtime - range ? follow : runtime - range;
  }
  return start;
}

// The bar's ends along the 764 units; false when there is nothing to scroll.
static bool scroll_bar_ends(TAVDocument *document, float *x0, float *x1) {
  // A document without a project also counts as runtime 0 here.
  if (runtime_of(document) == 0) return false;
  *x0 = 764 * document->timelineSlider.position;
  *x1 = *x0 + 764 * document->timelineScale.percentVisible;
  return true;
}

void TimelineSliderCallback(TAVView *view, TAVEvent *event) {
  stripHandler(view, event);
  TAVDocument *document = event->document;
  switch (event->code) {
    case TAV_EVENT_DRAW: {
      float x0 = 0, x1 = 0;
      if (!scroll_bar_ends(document, &x0, &x1)) break;
      float h = view->frame.height;
      glDisable(GL_TEXTURE_RECTANGLE);
      glColor4f(0.3f, 0.3f, 0.3f, 1);
      octagon(x0, x1, 0, h, 2, GL_POLYGON);
      glShadeModel(GL_SMOOTH);
      glBegin(GL_QUADS);
      glColor4f(0.4f, 0.4f, 0.4f, 1); glVertex2f(x0 + 1, 1); glVertex2f(x1 - 1, 1);
      glColor4f(0.7f, 0.7f, 0.7f, 1); glVertex2f(x1 - 1, h - 1); glVertex2f(x0 + 1, h - 1);
      glEnd();
      glColor4f(1, 1, 1, 1);
      break;
    }
    case TAV_EVENT_MOUSE_DOWN: TAV_scrollBarPress(document, event->x); break;
    case TAV_EVENT_MOUSE_DRAG: if (holdsPress(document, view)) TAV_scrollBarDrag(document, event->x); break;
    default: break;
  }
}

// ---- scroll arrows ----

// Whether a tick scrolls a step: the arrow holds the press and the pointer is over it. A
// press that has gone elsewhere is forgotten here.
static bool arrow_scrolls(TAVDocument *document, ArrowState &a) {
  if (!a.view || !holdsPress(document, a.view)) {
    a.pressed = 0;
    return false;
  }
  // Leaving the arrow only pauses the scrolling: pressed stays set, so coming back with the button
  // still down resumes it.
  return a.pressed && a.inside;
}

// Events only record the arrow's state in gStrip.arrows; the scrolling itself happens in
// TAV_stripTick, which is why a held arrow keeps moving without further events.
static void arrow(TAVView *view, TAVEvent *event, int right) {
  stripHandler(view, event);
  ArrowState &a = gStrip.arrows[right];
  switch (event->code) {
    case TAV_EVENT_MOUSE_DOWN: a.view = view; a.pressed = 1; a.inside = 1; break;
    case TAV_EVENT_MOUSE_UP: case TAV_EVENT_RELEASE: a.pressed = 0; break;
    case TAV_EVENT_MOUSE_ENTER: a.inside = 1; break;
    case TAV_EVENT_MOUSE_EXIT: a.inside = 0; break;
    default: break;
  }
}

// Advances the strip by one tick and returns nonzero when the window's start or the bar's position
// changed. Both are compared because the start is cut to whole units: a small step can move the
// bar and leave the start as it was.
int TAV_stripTick(TAVDocument *document) {
  const int start = document->timeline.visibleTimeStart;
  const float position = document->timelineSlider.position;
  // Following comes first, so an arrow that scrolls in the same tick overrides the followed start.
  document->timeline.visibleTimeStart = followed_start(document);
  for (int right = 0; right < 2; ++right) {
    if (!arrow_scrolls(document, gStrip.arrows[right])) continue;
    float pv = document->timelineScale.percentVisible;
    float &p = document->timelineSlider.position;
    // Each tick moves 3% of the visible part, so scrolling is finer when zoomed in: with 0.2
    // visible the step is 0.006. The ends clamp at 0 and 1 - pv.
    if (right) p = p + 0.03f * pv < 1 - pv ? p + 0.03f * pv : 1 - pv;
    else p = p - 0.03f * pv > 0 ? p - 0.03f * pv : 0;
    document->timeline.visibleTimeStart = (int)(runtime_of(document) * p);
  }
  return start != document->timeline.visibleTimeStart || position != document->timelineSlider.position;
}

// The last argument is the slot in gStrip.arrows, and TAV_stripTick scrolls right for slot 1, so
// the two must agree.
void TimelineScrollLeftCallback(TAVView *view, TAVEvent *event) { arrow(view, event, 0); }
void TimelineScrollRightCallback(TAVView *view, TAVEvent *event) { arrow(view, event, 1); }

// ---- zoom knob ----

// Where the knob sits along the 80 units (at y 3, scale 4).
static float zoom_knob_x(const TAVDocument *document) { return document->timelineScale.position * 80; }

void TimelineScaleSliderCallback(TAVView *view, TAVEvent *event) {
  stripHandler(view, event);
  TAVDocument *document = event->document;
  switch (event->code) {
    case TAV_EVENT_AWAKE: TAVScreen_setText(&view->contextHelp, "adjust number of frames visible in timeline"); break;
    case TAV_EVENT_DRAW: TAV_drawSliderKnob(zoom_knob_x(document), 3, 4); break;
    case TAV_EVENT_MOUSE_DRAG:
      if (!holdsPress(document, view)) break;
      /* fall through */
    case TAV_EVENT_MOUSE_DOWN: {
      float p = event->x / 80.0f;
      // Dividing by the same 80 units that zoom_knob_x multiplies by puts the knob under the
      // pointer: x 40 gives 0.5. The lower limit keeps the position above zero.
      document->timelineScale.position = p < 0.01f ? 0.01f : p > 1 ? 1 : p;
      zoom(document, 0);
      break;
    }
    case TAV_EVENT_MOUSE_ENTER: enterHelp(view, event); break;
    case TAV_EVENT_MOUSE_EXIT: document->contexthelp.message = NULL; break;
    default: break;
  }
}

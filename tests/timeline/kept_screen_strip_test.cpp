// The timeline strip kept whole with the rest of the capture screen: the ruler, the scroll bar
// and its arrows, the zoom knob, the frame lane and the audio lane. Each scene changes one
// thing they show; a drawing that itself moves the strip does not tell its inputs.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"
#include "kept_screen_fixture.h"
#include "project/project.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"

namespace tltest {
namespace {

// The pointer at screen units (y up, as the views' frames).
TAVPoint screen_point(float x, float y) { return TAVPoint_create(x / 800, y / 600); }

const float kRightArrowX = 791, kArrowY = 29;  // the right scroll arrow's middle

// A track record in the upper lane with a waveform of a rising and falling ramp (no sound
// file behind it); the project frees it.
TAVTrack *add_track(TAVProject *project, int start, int duration) {
  TAVTrack *t = (TAVTrack *)calloc(1, sizeof(TAVTrack));
  t->trackID = 101;
  t->startTime = start;
  t->duration = duration;
  t->volume = 256;
  t->waveformLength = duration;
  t->waveform = (uint8_t *)malloc((size_t)duration);
  for (int i = 0; i < duration; ++i) t->waveform[i] = (uint8_t)(128 + (i % 200 < 100 ? i % 100 : 100 - i % 100));
  t->prev = project->movie->lastTrack;
  if (project->movie->lastTrack) project->movie->lastTrack->next = t;
  else project->movie->firstTrack = t;
  project->movie->lastTrack = t;
  return t;
}

TAVTrack *track(TAVDocument *d) { return d->project->movie->firstTrack; }

TEST_F(KeptScreenTest, TheStripFollowsWhatItShows) {
  checkScenes({
      {"scrolled by one frame", [](KeptScreenTest *, TAVDocument *d) { d->timeline.visibleTimeStart += 100; TAVDocument_changed(d); }},
      {"scrolled sideways", [](KeptScreenTest *, TAVDocument *d) { TAVDocument_mouseScrollM(d, 3000, 0); }},
      {"zoomed in", [](KeptScreenTest *, TAVDocument *d) { TAVDocument_mouseScrollM(d, 0, 0.2); }},
      {"zoomed back out", [](KeptScreenTest *, TAVDocument *d) { TAVDocument_mouseScrollM(d, 0, -0.1); }},
      {"another selection", [](KeptScreenTest *t, TAVDocument *d) { t->select(140, 2); TAVDocument_changed(d); }},
      {"the playhead moves", [](KeptScreenTest *, TAVDocument *d) { d->timeline.currentTime += 700; TAVDocument_changed(d); }},
      {"the onion band moves",
       [](KeptScreenTest *, TAVDocument *d) { d->onionSkinning.currentFrame = TAVProject_getFrame(d->project, 150); TAVDocument_changed(d); }},
      {"a group", [](KeptScreenTest *t, TAVDocument *d) { t->group(145, 6); TAVDocument_changed(d); }},
      {"longer frames",
       [](KeptScreenTest *, TAVDocument *d) { TAVDocument_scaleFramesDuration(d, 143, 4, 2.0); TAVDocument_changed(d); }},
      {"a thumbnail rewritten in its own cell",
       [](KeptScreenTest *t, TAVDocument *d) {
         EXPECT_TRUE(t->rewriteThumbnail(147)) << "the cell was not reused: the batch alone would tell";
       }},
      {"pointer over the frame lane",
       [](KeptScreenTest *, TAVDocument *d) { TAVDocument_mouseMoveM(d, screen_point(400, 120), 0); }},
      {"pointer over the right arrow",
       [](KeptScreenTest *, TAVDocument *d) { TAVDocument_mouseMoveM(d, screen_point(kRightArrowX, kArrowY), 0); }},
      {"the arrow held, the pointer moved off it",
       [](KeptScreenTest *, TAVDocument *d) {
         TAVDocument_mouseDownM(d, screen_point(kRightArrowX, kArrowY), 0);
         TAVDocument_mouseDragM(d, screen_point(700, 70), 0);
       }},
      {"the arrow let go", [](KeptScreenTest *, TAVDocument *d) { TAVDocument_mouseUpM(d, screen_point(700, 70), 0); }},
      {"an audio track", [](KeptScreenTest *, TAVDocument *d) { add_track(d->project, 9000, 4000); TAVDocument_changed(d); }},
      {"its waveform rewritten",
       [](KeptScreenTest *, TAVDocument *d) {
         for (int i = 0; i < track(d)->waveformLength; ++i) track(d)->waveform[i] = (uint8_t)(255 - i % 64);
         TAVDocument_changed(d);
       }},
      {"the track selected", [](KeptScreenTest *, TAVDocument *d) { track(d)->selected = 1; TAVDocument_changed(d); }},
      {"the track trimmed",
       [](KeptScreenTest *, TAVDocument *d) {
         track(d)->frontOffset += 500;
         track(d)->startTime += 500;
         track(d)->duration -= 500;
         TAVDocument_changed(d);
       }},
      {"the track in the lower lane", [](KeptScreenTest *, TAVDocument *d) { track(d)->backgroundFlag = 1; TAVDocument_changed(d); }},
  });
}

// The strip moves by itself while an arrow is held under the pointer, and while the window
// follows a playing movie past its right end. The tick moves it and asks for a drawing;
// drawing moves nothing.
TEST_F(KeptScreenTest, TheStripMovesByItselfAtTheTickNeverWhenDrawn) {
  struct Case {
    const char *name;
    void (*start)(TAVDocument *);
  };
  const Case cases[] = {
      {"the right arrow held",
       [](TAVDocument *d) { TAVDocument_mouseDownM(d, screen_point(kRightArrowX, kArrowY), 0); }},
      {"the window following the movie",
       [](TAVDocument *d) {
         // The playhead past the window's right end, as playback leaves it between ticks.
         d->playback.playing = 1;
         d->timeline.currentTime = d->timeline.visibleTimeStart + d->timeline.visibleTimeRange + 500;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Half the project in view from its start, so the window has room to move right.
    doc->timelineScale.position = 0.5f;
    doc->timelineSlider.position = 0;
    TAVDocument_mouseScrollM(doc, 0, 0);
    drawScreen();
    c.start(doc);
    const int start = doc->timeline.visibleTimeStart;
    for (int i = 0; i < 3; ++i) drawScreen();
    EXPECT_EQ(doc->timeline.visibleTimeStart, start) << "drawing moved the strip";
    EXPECT_FALSE(TAVDocument_needsDraw(doc));
    EXPECT_EQ(TAV_stripTick(doc), 1);
    EXPECT_GT(doc->timeline.visibleTimeStart, start) << "the tick did not move the strip";
    TAVDocument_mouseUpM(doc, screen_point(kRightArrowX, kArrowY), 0);
    doc->playback.playing = 0;
  }
}

// A held arrow keeps scrolling with nothing but the main tick running, and each of its steps
// asks for a drawing.
TEST_F(KeptScreenTest, AHeldArrowScrollsAtEveryTickAndAsksForADrawing) {
  doc->timelineScale.position = 0.5f;
  doc->timelineSlider.position = 0;
  TAVDocument_mouseScrollM(doc, 0, 0);
  TAVDocument_mouseDownM(doc, screen_point(kRightArrowX, kArrowY), 0);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    drawScreen();
    const int start = doc->timeline.visibleTimeStart;
    TAVDocument_tick(doc);
    EXPECT_GT(doc->timeline.visibleTimeStart, start);
    EXPECT_TRUE(TAVDocument_needsDraw(doc));
  }
  TAVDocument_mouseUpM(doc, screen_point(kRightArrowX, kArrowY), 0);
  drawScreen();
  const int stopped = doc->timeline.visibleTimeStart;
  // (A viewer picture decoded meanwhile may still arrive at this tick; that is a change.)
  const uint64_t said = doc->redraw.visible;
  TAVDocument_tick(doc);
  EXPECT_EQ(doc->timeline.visibleTimeStart, stopped);
  EXPECT_EQ(doc->redraw.visible, said) << "a tick that changed nothing said it did";
}

}  // namespace
}  // namespace tltest

// The timeline strip's audio lane: each sound track as a box with its waveform in the upper
// or lower half, and selecting, moving and trimming tracks on it.

#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>

#include "document/screens.h"
#include "project/project.h"
#include "project/undo_document.h"
#include "timeline/timeline.h"
#include "timeline/timeline_internal.h"
#include "timeline/timeline_strip.h"

using namespace tl;

// Splits the lane where the drawing does: flag 1 is the lower half, flag 0 the half drawn 28 units
// higher. A y of 26.9 gives 1, and 27 gives 0.
static int lane_flag(float y) { return y < 27 ? 1 : 0; }

static TAVTrack *first_track(TAVDocument *document) {
  return document->project && document->project->movie ? document->project->movie->firstTrack : nullptr;
}

// The waveform's line over a track's box from x0 to x1: one point per unit from firstX on,
// alternately the highest and the lowest sample of that unit's share (heights in ys).
static void waveform_points(const TAVTrack *t, float x0, float x1, float k, int *firstX, std::vector<float> &ys) {
  ys.clear();
  *firstX = (int)floor(x0) + 1;
  if (!t->waveform || t->waveformLength <= 0) return;
  // Length in units of the whole recording, trimmed ends included, since the waveform covers those
  // too. With k = 0.1, 10000 samples over 5000 ms span 500 units, so n is 20, and a frontOffset of
  // 1000 ms starts the line at sample 2000.
  double span = (t->frontOffset + t->duration + t->backOffset) * (double)k;
  if (span <= 0) return;
  int n = (int)(t->waveformLength / span);
  // Zoomed in so far that a unit gets less than one sample, the list stays empty and the box is
  // drawn without a line.
  if (n <= 0) return;
  long sample = (long)floor(t->frontOffset * (double)k) * n;
  int high = 1;
  for (int x = *firstX; x <= (int)floor(x1) - 1; ++x) {
    if (sample + n > t->waveformLength) break;
    // Both extremes start at the middle value 128, so a share lying wholly on one side still gives
    // the middle for the other. Scaled, 128 is about 11.9 and 255 about 23.6, inside the 25-unit
    // box.
    int top = 128, bottom = 128;
    for (int i = 0; i < n; ++i) {
      int v = t->waveform[sample + i];
      if (v > top) top = v;
      if (v < bottom) bottom = v;
    }
    sample += n;
    ys.push_back((high ? top : bottom) * 0.09259259f);
    high = !high;
  }
}

// The lane's tracks as drawn, shifted left by *shift units; false when there is no scale.
static bool audio_lane_shapes(TAVDocument *document, float *shift, std::vector<TrackShape> &shapes) {
  // Positions are measured from movie time 0, and scrolling goes into the shift alone, so the
  // waveform's points don't change while the strip scrolls. With a window of 8000 ms starting at
  // 2000, k is 0.1 and the shift -200: a track starting at 3000 has x0 = 300 and appears at 100.
  shapes.clear();
  if (document->timeline.visibleTimeRange == 0) return false;
  float k = 800.0f / document->timeline.visibleTimeRange;
  int left = document->timeline.visibleTimeStart > 0 ? document->timeline.visibleTimeStart : 0;
  *shift = -left * k;
  for (TAVTrack *t = first_track(document); t; t = t->next) {
    TrackShape shape;
    shape.x0 = floorf(t->startTime * k);
    shape.x1 = (t->startTime + t->duration) * k;
    shape.upper = t->backgroundFlag == 0;
    shape.selected = t->selected != 0;
    waveform_points(t, shape.x0, shape.x1, k, &shape.firstX, shape.wave);
    shapes.push_back(std::move(shape));
  }
  return true;
}

static void draw_audio_lane(TAVDocument *document) {
  float shift = 0;
  std::vector<TrackShape> &shapes = gStrip.audioShapes;
  if (!audio_lane_shapes(document, &shift, shapes)) return;
  // Must come before the translation: OpenGL fixes a clip plane with the modelview matrix current
  // at the call, so set later the edge would move with the scrolling.
  clipAtRightEdge();
  glPushMatrix();
  glTranslatef(shift, 1, 0);
  glDisable(GL_TEXTURE_RECTANGLE);
  for (const TrackShape &s : shapes) {
    glPushMatrix();
    if (s.upper) glTranslatef(0, 28, 0);
    glColor4f(0.4f, 0.4f, 0.4f, s.selected ? 0.8f : 0.6f);
    octagon(s.x0, s.x1, 0, 25, 2.5f, GL_LINE_LOOP);
    if (s.selected) glColor4f(0.69f, 0.59f, 0.99f, 0.5f);
    else glColor4f(0.89f, 0.89f, 0.99f, 0.5f);
    octagon(s.x0 + 1, s.x1 - 1, 1, 24, 2.5f, GL_POLYGON);
    if (!s.wave.empty()) {
      glColor4f(0, 0, 0, 1);
      glLineWidth(0.5f);
      glBegin(GL_LINE_STRIP);
      for (size_t i = 0; i < s.wave.size(); ++i) glVertex2f((float)(s.firstX + (int)i), s.wave[i]);
      glEnd();
      glLineWidth(1);
    }
    glPopMatrix();
  }
  glPopMatrix();
  glDisable(GL_CLIP_PLANE0);
  glColor4f(1, 1, 1, 1);
}

// One hundredth of the window, about 8 of the strip's 800 units at every zoom: 80 ms when 8000 ms
// are visible.
static int edge_margin(TAVDocument *document) { return (int)(document->timeline.visibleTimeRange * 0.01); }

static void audio_press(TAVDocument *document, TAVEvent *event) {
  tl::stopTimelapse(document);
  TAVDocument_stopPlayback(document);
  TAVSoundAPI *sound = &document->sound_api;
  if (sound->isRecording) {
    if (sound->stopRecording) sound->stopRecording(sound->soundreference);
    sound->isRecording = false;
  }
  // The frame selection is dropped before looking for tracks, so a press on an empty lane clears
  // it too.
  document->timeline.selectionStart = 0;
  document->timeline.selectionRange = 0;
  document->timeline.selectionStartTime = 0;
  document->timeline.selectionDuration = 0;
  if (!first_track(document)) return;
  int t = (int)timeAt(document, event->x);
  gStrip.audioTime = t;
  int shift = event->modifiers & TAV_MODIFIER_SHIFT;
  // Shift keeps the tracks already selected and adds those under the pointer. It returns below
  // before any edge is chosen, so the tracks it adds can only be moved, not trimmed.
  if (!shift) {
    document->timeline.audioSelection = 0;
    for (TAVTrack *tr = first_track(document); tr; tr = tr->next) tr->selected = 0;
  }
  int lane = lane_flag(event->y);
  TAVTrack *closest = nullptr;
  for (TAVTrack *tr = first_track(document); tr; tr = tr->next) {
    if (tr->backgroundFlag != lane || t < tr->startTime || t >= tr->startTime + tr->duration) continue;
    tr->selected = 1;
    // Where tracks overlap, the one starting nearest the pointer wins: at 4500, a start of 4000
    // beats one of 1000. On a tie the earlier in the list stays.
    if (!closest || abs(t - tr->startTime) < abs(t - closest->startTime)) closest = tr;
  }
  if (shift || !closest) return;
  // The drag that follows is one step, whatever number of moves it makes.
  TAVDocument_beginGesture(document, "Move Sound");
  for (TAVTrack *tr = first_track(document); tr; tr = tr->next)
    if (tr != closest) tr->selected = 0;
  document->timeline.audioSelection = closest->trackID;
  int m = edge_margin(document);
  // From here until the release, selected also tells what a drag does: 1 moves, 2 trims the front,
  // 3 trims the back. For a track from 1000 to 3000 and m = 80, a press at 1050 gives 2 and one at
  // 2950 gives 3. The front is tested first, so it wins on a very short track.
  if (t - m < closest->startTime) closest->selected = 2;
  else if (closest->startTime + closest->duration < t + m) closest->selected = 3;
}

static void audio_move(TAVDocument *document, TAVEvent *event) {
  int t = (int)timeAt(document, event->x), m = edge_margin(document);
  const char *cursor = "arrowCursor";
  int lane = lane_flag(event->y);
  for (TAVTrack *tr = first_track(document); tr; tr = tr->next) {
    if (tr->backgroundFlag != lane) continue;
    int end = tr->startTime + tr->duration;
    if (t >= tr->startTime && t < tr->startTime + m) {
      // With less than the margin trimmed away there is next to nothing to bring back, so the
      // cursor points only inwards.
      cursor = tr->frontOffset < m ? "resizeRightCursor" : "resizeLeftRightCursor";
      break;
    }
    if (t <= end && end - t < m) {
      cursor = tr->backOffset < m ? "resizeLeftCursor" : "resizeLeftRightCursor";
      break;
    }
  }
  tl::request(document, TAV_REQUEST_SET_CURSOR, (void *)cursor);
}

// Trimming keeps frontOffset + duration + backOffset constant; a front trim also keeps the track's
// end, a back trim its start. audioTime advances only by what was applied when trimming, so the
// next step is measured from there.
void TAV_audioTrackDrag(TAVDocument *document, TAVTrack *tr, int c, float y) {
  switch (tr->selected) {
    case 1:
      tr->startTime = tr->startTime + c > 0 ? tr->startTime + c : 0;
      tr->backgroundFlag = lane_flag(y);
      gStrip.audioTime += c;
      break;
    case 2:
      // A step that would leave 200 ms or less is refused whole. Otherwise, with start 1000 and
      // duration 2000, c = 300 gives start 1300 and duration 1700, still ending at 3000.
      if (c >= 1 && c < tr->duration - 200) {
        tr->frontOffset += c;
        tr->startTime += c;
        tr->duration -= c;
        gStrip.audioTime += c;
      } else if (c < 0) {
        // Only what was trimmed can come back: with frontOffset 100, c = -300 moves the start by
        // just 100. audioTime is then put on the edge, so the pointer has to pass it again before
        // trimming resumes.
        if (tr->frontOffset < -c) {
          tr->startTime -= tr->frontOffset;
          tr->duration += tr->frontOffset;
          tr->frontOffset = 0;
          gStrip.audioTime = tr->startTime;
        } else {
          tr->frontOffset += c;
          tr->startTime += c;
          tr->duration -= c;
          gStrip.audioTime += c;
        }
      }
      break;
    case 3:
      // Lengthening needs the whole step in backOffset, with no partial step as at the front.
      // Shortening a 1000 ms track by 799 is accepted, by 800 refused.
      if ((c > 0 && tr->backOffset >= c) || (c < 0 && -c < tr->duration - 200)) {
        tr->backOffset -= c;
        tr->duration += c;
        gStrip.audioTime += c;
      }
      break;
    default:
      return;
  }
  if (document->project) document->project->modified = 1;
}

static void audio_drag(TAVDocument *document, TAVEvent *event) {
  document->contexthelp.stillTime = (int)floor(TAVDocument_now());
  int now = (int)timeAt(document, event->x);
  // The step is the distance from the last recorded time, not from the press, because
  // TAV_audioTrackDrag moves audioTime on as it applies steps.
  int c = now - gStrip.audioTime;
  int base = gStrip.audioTime;
  for (TAVTrack *tr = first_track(document); tr; tr = tr->next) {
    if (!tr->selected) continue;
    // Each selected track takes the same step from the same starting time.
    gStrip.audioTime = base;
    TAV_audioTrackDrag(document, tr, c, event->y);
  }
}

static void audio_release(TAVDocument *document) {
  tl::request(document, TAV_REQUEST_SET_CURSOR, (void *)"arrowCursor");
  for (TAVTrack *tr = first_track(document); tr; tr = tr->next) {
    if (!tr->selected) continue;
    // The drag changed only the track's own fields; the project is told of the new placement once,
    // here.
    TAVProject_updateTrackPlacement(document->project, tr);
    // Ends an edge trim: the track stays selected, but in the plain moving state.
    tr->selected = 1;
  }
  TAVDocument_endGesture(document);
}

void TimelineAudioDisplayCallback(TAVView *view, TAVEvent *event) {
  stripHandler(view, event);
  TAVDocument *document = event->document;
  // Waking only sets the help text, so it goes through without a project; the other events stop
  // here.
  if (!document->project && event->code != TAV_EVENT_AWAKE) return;
  switch (event->code) {
    case TAV_EVENT_AWAKE: TAVScreen_setText(&view->contextHelp, "audio tracks"); break;
    case TAV_EVENT_DRAW: draw_audio_lane(document); break;
    case TAV_EVENT_MOUSE_DOWN: audio_press(document, event); break;
    case TAV_EVENT_MOUSE_MOVE: audio_move(document, event); break;
    case TAV_EVENT_MOUSE_DRAG: if (holdsPress(document, view)) audio_drag(document, event); break;
    case TAV_EVENT_MOUSE_UP: case TAV_EVENT_RELEASE: audio_release(document); break;
    case TAV_EVENT_MOUSE_ENTER: enterHelp(view, event); break;
    case TAV_EVENT_MOUSE_EXIT:
      // Leaving the lane finishes the step as a release does, so the gesture doesn't stay open. It
      // also runs when nothing was pressed.
      audio_release(document);
      document->contexthelp.message = NULL;
      break;
    default: break;
  }
}

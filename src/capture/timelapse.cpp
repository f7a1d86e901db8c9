// The time-lapse tab: the small live picture with a preview of the date stamp, the interval
// and duration sliders over one scale from a tenth of a second to no end, the stamp's box,
// corner and colours, the start time, the count-down, the shots taken and the start button;
// and the timer's firing, which takes each shot through the capture tab's snapshot.
#include "capture/timelapse.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "capture/QTCamera.h"
#include "capture/snapshot.h"
#include "document/screens.h"
#include "gui/gui.h"
#include "media/player.h"
#include "project/project.h"
#include "timeline/timeline.h"
#include "project/undo_document.h"

#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif

// Turns slider positions into an interval and a duration, plans the number of shots from them and
// takes those shots as the timer fires. The two setters keep the duration at or beyond the
// interval on a shared track and replan after each change. TAVTimelapse_startStop sets inProgress
// and asks for a timer; TAVDocument_timelapseTick then takes one shot per call through the capture
// tab and clears inProgress when the plan is met. The views read and change the same d->timelapse
// state, and the setters ignore changes while a run is on. Read-outs are formatted by functions
// that only read the document.
enum { kKeyLeft = 2, kKeyRight = 3, kKeyDelete = 127 };

const char *const TAVTimelapse_cameraAwayText = "no picture from the camera: shots are skipped until it is back";

// ---- the scale ----

TAVTimelapseSetting TAVTimelapse_settingAt(float x) {
  // The use field tells the caller how to read the rest: 0 for a point left of the scale, 1 for a
  // valid pair of units and value, 2 for the stretch past the hours, which has no value.
  TAVTimelapseSetting s = {0, 0, 0};
  const double v = x;
  if (v < 10) return s;
  s.use = 1;
  if (v < 48) {
    s.units = TAV_TIMELAPSE_TENTHS;
    // Each section starts at 1 and is cut to a whole number. Here x 30 gives 5.7 and so 5 tenths;
    // just below 48 the result is 9, so ten tenths never appear and the next section takes over at
    // one second.
    s.value = (int)((v - 10) * 0.2368 + 1);
  } else if (std::floor(v) < 128) {
    s.units = TAV_TIMELAPSE_SECONDS;
    // The factor spreads 1 to 59 over 80 units: x 48 gives 1 second, x 100 gives 39, and just
    // below 128 it gives 59.
    s.value = (int)((v - 48) * 0.735 + 1);
  } else if (v < 208) {
    s.units = TAV_TIMELAPSE_MINUTES;
    // Same slope as the seconds, moved to 128: x 168 gives 30 minutes.
    s.value = (int)((v - 128) * 0.735 + 1);
  } else if (v <= 330) {
    s.units = TAV_TIMELAPSE_HOURS;
    // The hours run from 1 at x 208 through 13 at x 250 to 37 at x 330, the last point that still
    // has a value.
    s.value = (int)((v - 208) * 0.3 + 1);
  } else {
    s.use = 2;
  }
  return s;
}

long TAVTimelapse_tenths(int units, int value) {
  // Indexed by the unit code, so the codes must keep the order tenths, seconds, minutes, hours
  // from 1 on. Two minutes give 600 * 2 = 1200 tenths; a unit outside that range gives 0, which
  // the planning reads as no usable length.
  static const long kTenthsPerUnit[] = {0, 1, 10, 600, 36000};
  if (units < TAV_TIMELAPSE_TENTHS || units > TAV_TIMELAPSE_HOURS) return 0;
  return kTenthsPerUnit[units] * (long)value;
}

double TAVTimelapse_seconds(int units, int value) { return TAVTimelapse_tenths(units, value) / 10.0; }

// Counts in whole tenths, so the division has no rounding noise. Every 5 seconds for 2 minutes
// gives 1200 / 50 = 24 shots; every 7 seconds for 1 minute gives 600 / 70, cut to 8.
int TAVTimelapse_planShots(int intervalUnits, int intervalValue, int durationUnits, int durationValue) {
  const long every = TAVTimelapse_tenths(intervalUnits, intervalValue);
  const long total = TAVTimelapse_tenths(durationUnits, durationValue);
  // Keeps a zero interval out of the division below. A plan is never less than one shot, so a run
  // with an end always takes something before it stops.
  if (every <= 0 || total <= 0) return 1;
  const long shots = total / every;
  return shots < 1 ? 1 : (int)shots;
}

// Has to follow every change of interval or duration, because the tick ends the run by comparing
// snapsTaken with this total.
static void replan(TAVDocument *d) {
  auto &t = d->timelapse;
  t.snapsTotal = TAVTimelapse_planShots(t.intervalUnits, t.intervalValue, t.durationUnits, t.durationValue);
}

// The position is kept beside the value because the knob is drawn from it. During a run nothing
// changes, so the timer's period and the plan stay those the run began with.
void TAVTimelapse_setIntervalFromSlider(TAVDocument *d, float x) {
  auto &t = d->timelapse;
  if (t.inProgress || x < 10) return;
  t.intervalX = x;
  const TAVTimelapseSetting s = TAVTimelapse_settingAt(x);
  if (s.use == 1) {
    t.intervalUnits = s.units;
    t.intervalValue = s.value;
  }
  t.timePeriodSecs = TAVTimelapse_seconds(t.intervalUnits, t.intervalValue);
  // A run cannot be shorter than its interval, so the duration is carried along. With the duration
  // at 60 (9 seconds) and the interval dragged to 100 (39 seconds), both end at 39 seconds and one
  // shot is planned.
  if (t.durationX <= x) {
    t.durationUnits = t.intervalUnits;
    t.durationValue = t.intervalValue;
    t.stimePeriodSecs = t.timePeriodSecs;
    t.durationX = x;
  }
  replan(d);
}

// The mirror image of the interval's setter: here the duration leads, and the interval gives way
// when the two knobs meet.
void TAVTimelapse_setDurationFromSlider(TAVDocument *d, float x) {
  auto &t = d->timelapse;
  if (t.inProgress || x < 10) return;
  t.durationX = x;
  const TAVTimelapseSetting s = TAVTimelapse_settingAt(x);
  if (s.use == 2) {
    t.durationUnits = TAV_TIMELAPSE_NO_END;
    // The knob snaps to one fixed place just past the hours. The local x moves with it, so the
    // comparison with the interval below uses the same position.
    t.durationX = x = 333;
    t.stimePeriodSecs = t.durationValue;  // never read: a run without end is not planned
  } else {
    t.durationUnits = s.units;
    t.durationValue = s.value;
    t.stimePeriodSecs = TAVTimelapse_seconds(s.units, s.value);
  }
  // The interval is pulled down to the duration: with the interval at 100 and the duration dragged
  // to 60, both become 9 seconds. Units, value, seconds and position are copied together so that
  // read-out, timer and knob agree.
  if (x <= t.intervalX) {
    t.intervalUnits = t.durationUnits;
    t.intervalValue = t.durationValue;
    t.timePeriodSecs = t.stimePeriodSecs;
    t.intervalX = x;
  }
  replan(d);
}

// ---- read-outs ----

void TAVTimelapse_formatValue(int units, int value, char *text, size_t size) {
  switch (units) {
    // The scale gives tenths from 1 to 9, so one digit behind "0." is enough: 5 is shown as 0.5s.
    // The other units are padded to two digits, which keeps the read-out's width steady.
    case TAV_TIMELAPSE_TENTHS: snprintf(text, size, "0.%1us", (unsigned)value); break;
    case TAV_TIMELAPSE_SECONDS: snprintf(text, size, "%02us", (unsigned)value); break;
    case TAV_TIMELAPSE_MINUTES: snprintf(text, size, "%02um", (unsigned)value); break;
    case TAV_TIMELAPSE_HOURS: snprintf(text, size, "%02uh", (unsigned)value); break;
    default: snprintf(text, size, "\u221e"); break;
  }
}

void TAVTimelapse_formatCountdown(const TAVDocument *d, char *text, size_t size) {
  // Without a run the time to the next shot means nothing, so a placeholder with the same layout
  // as the digits is shown.
  if (!d->timelapse.inProgress) {
    snprintf(text, size, "--:--:--.-");
    return;
  }
  // An overdue shot can leave a negative time; it is shown as zero.
  const double a = d->timelapse.timeToNext > 0 ? d->timelapse.timeToNext : 0;
  // Hours, minutes and seconds are taken off in turn and the remainder is cut, not rounded: 3725.5
  // seconds give 1 hour, 2 minutes and 5.5 seconds, shown as 01:02:05.5.
  const int h = (int)std::floor(a / 3600);
  const int m = (int)std::floor((a - 3600.0 * h) / 60);
  const double rest = a - 3600.0 * h - 60.0 * m;
  const int s = (int)std::floor(rest);
  const int tenths = (int)((rest - s) * 10);
  snprintf(text, size, "%02d:%02d:%02d.%d", h, m, s, tenths);
}

void TAVTimelapse_formatShots(const TAVDocument *d, char *text, size_t size) {
  const auto &t = d->timelapse;
  // The count of a finished run stays in snapsTaken until the next start, but the read-out goes
  // back to zero as soon as no run is on: 7 of 24 reads 007 / 024, then 000 / 024.
  const int taken = t.inProgress ? t.snapsTaken : 0;
  char planned[16];
  if (t.durationUnits == TAV_TIMELAPSE_NO_END) snprintf(planned, sizeof planned, "\u221e");
  else snprintf(planned, sizeof planned, "%03d", t.snapsTotal);
  snprintf(text, size, "%03d / %s", taken, planned);
}

// ---- actions ----

void TAVTimelapse_startStop(TAVDocument *d) {
  // Playback is stopped in both cases, whether the button starts a run or ends one.
  if (d->playback.playing) TAVDocument_stopPlayback(d);
  auto &t = d->timelapse;
  if (t.inProgress) {
    t.inProgress = 0;  // the shell drops the timer at its next firing
    return;
  }
  if (!d->camera) return;
  // The count is cleared before the run is marked as on, since the tick measures it against the
  // plan; a leftover from the last run could end this one at its first firing.
  t.snapsTaken = 0;
  t.inProgress = 1;
  // The timer is given the period by address, from the document's own state, and that state is not
  // changed by the sliders while the run lasts.
  TAVDocument_request(d, TAV_REQUEST_TIMELAPSE_TIMER, &t.timePeriodSecs);
}

void TAVTimelapse_toggleStamp(TAVDocument *d) {
  auto &t = d->timelapse;
  t.addTimeStamp = !t.addTimeStamp;
  // Switching the stamp on puts it in corner 2, the bottom left, whatever corner was chosen
  // before; switching it off leaves the corner as it is.
  if (t.addTimeStamp) t.stampPos = 2;
}

void TAVTimelapse_nextStampCorner(TAVDocument *d) {
  int &pos = d->timelapse.stampPos;
  // Goes 1, 2, 3, 4 and back to 1: bottom right, bottom left, top left, top right. A value outside
  // 1 to 4 also starts again at 1.
  pos = pos >= 1 && pos < 4 ? pos + 1 : 1;
}

// Gives the code of the strip under x, from 1 to 5. In a view 100 wide, x 45 is past 40 and not
// past 60, so it gives 3, red. A point on a border belongs to the strip on its left, and points
// outside the view give the first or last strip.
int TAVTimelapse_colorAt(float x, float w) {
  for (int k = 1; k < 5; k++)
    if (x <= k * w / 5) return k;
  return 5;
}

static int camera_has_picture(const TAVDocument *d) {
  return d->camera && d->camera->open && d->camera->freshImage == 1;
}

// A shot of the run. The camera's pause before each save stops the whole studio for a tenth
// of a second; shot after shot, it would leave the Stop button and the live picture all but
// dead at short intervals, so the run's shots go without it.
static int take_shot(TAVDocument *d) {
  // The pause belongs to the camera code as a whole and not to the run, so it is remembered and
  // put back after the shot; single snapshots keep theirs.
  const double pause = QTCamera_savePause();
  QTCamera_setSavePause(0);
  // Must be matched by the end call below, with no return in between, or the step would stay open
  // and the pause would stay at zero.
  TAVDocument_beginAddingStep(d, "Time-lapse Shot");
  const int added = TAVDocument_snapFromCamera(d, d->timelapse.addTimeStamp);
  TAVDocument_endStep(d);
  QTCamera_setSavePause(pause);
  return added;
}

// Called at each firing of the timer. A shot has three outcomes: taken, which counts; not written,
// which waits another period; and no picture, which only leaves a message. None of the failures
// ends the run.
void TAVDocument_timelapseTick(TAVDocument *d) {
  auto &t = d->timelapse;
  if (t.inProgress) {
    // Only a shot that landed in the project counts, so a run never reports frames it lacks.
    const int shot = camera_has_picture(d) ? take_shot(d) : 0;
    if (shot > 0) {
      t.snapsTaken++;
      t.timeToNext = t.timePeriodSecs;
      // A shot in the project shows the camera is back, so the notice about it can go. It is
      // compared by address, as are the other help constants.
      if (d->contexthelp.message == TAVTimelapse_cameraAwayText) d->contexthelp.message = nullptr;
    } else if (shot < 0) {
      // Not written (the context help says so): the next try waits a period, as a shot would.
      t.timeToNext = t.timePeriodSecs;
    } else if (!camera_has_picture(d)) {
      // No alert: it would stop every timer, and the run goes on once the camera is back.
      d->contexthelp.message = (char *)TAVTimelapse_cameraAwayText;
    }
  }
  // With 24 shots planned, the firing that takes the 24th also ends the run. A run without end
  // skips this test and goes on until it is stopped.
  if (t.durationUnits != TAV_TIMELAPSE_NO_END && t.snapsTaken >= t.snapsTotal) t.inProgress = 0;
  // Once the run is over, only its own two messages are taken away; a help text set by a control
  // stays.
  if (!t.inProgress && (d->contexthelp.message == TAVTimelapse_cameraAwayText ||
                        d->contexthelp.message == TAVSnapshot_notWrittenText))
    d->contexthelp.message = nullptr;
}

int TAVTimelapse_countdownTenths(const TAVDocument *d) {
  const auto &t = d->timelapse;
  // Returns -1 without a run, which cannot be mistaken for a shot that is due, shown as 0. A
  // remaining time of 2.5 seconds gives 25.
  return t.inProgress ? (int)std::floor((t.timeToNext > 0 ? t.timeToNext : 0) * 10) : -1;
}

// ---- views ----

// The stamp's colours by code 1..5: black, white, red, green, blue.
static const float kStampColours[5][3] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

static void help_text(TAVView *view, TAVEvent *event, const char *text) {
  // The text is stored when the view awakes, and every event then goes to the shared help
  // handling, which must come before the camera's message below or it could replace that message.
  if (event->code == TAV_EVENT_AWAKE) TAVScreen_setText(&view->contextHelp, text);
  TAVDocument_contextHelpEvent(view, event);
  TAVDocument *d = event->document;
  // Leaving a control brings the camera's message back while shots are being skipped.
  if (event->code == TAV_EVENT_MOUSE_EXIT && d && d->timelapse.inProgress && !camera_has_picture(d))
    d->contexthelp.message = (char *)TAVTimelapse_cameraAwayText;
}

// Text at (x, y) in the view, in the colour given, at the scale given.
static void print_at(TAVDocument *d, float x, float y, float scale, float grey, const char *text) {
  glDisable(GL_TEXTURE_RECTANGLE);
  glColor4f(grey, grey, grey, 1);
  glPushMatrix();
  // The move comes before the scaling, so x and y stay in view units and only the glyphs shrink.
  // The matrix is pushed and popped around this, and white is restored, so later drawing is not
  // affected.
  glTranslatef(x, y, 0);
  glScalef(scale, scale, 1);
  glPrint(d->font, "%s", text);
  glPopMatrix();
  glColor4f(1, 1, 1, 1);
}

static void label(TAVView *view, TAVEvent *event, const char *text, float scale) {
  StandardTimelapseViewCallback(view, event);
  // Labels are drawn in black, three units above the bottom of the view, at the scale the caller
  // chose.
  if (event->code == TAV_EVENT_DRAW) print_at(event->document, 0, 3, scale, 0, text);
}

void RootTimelapseViewCallback(TAVView *view, TAVEvent *event) {
  StandardTimelapseViewCallback(view, event);
  TAVScreen_rootBehaviour(view, event, 1);
  TAVDocument *d = event->document;
  if (event->code == TAV_EVENT_MOUSE_DRAG && view->mouseView &&
      !TAVRect_containsPoint(view->mouseView->frame, TAVPoint_create(event->x, event->y))) {
    // A knob follows a drag that has left its slider, so both ends can be reached.
    TAVView *slider = view->mouseView;
    // Converts the root's x into the slider's own: a slider at 200 and a pointer at 260 give 60.
    float x = event->x - slider->frame.x;
    // The setters ignore everything below 10, so a drag beyond the left end is held at 10 and the
    // knob can reach the shortest setting.
    if (x < 10) x = 10;
    // The interval stops at 330, the last position with a value. The duration has no upper limit
    // here, because going further is how a run without end is chosen.
    if (slider->callback == TimelapseSliderIntervalCallback) {
      if (x > 330) x = 330;
      TAVTimelapse_setIntervalFromSlider(d, x);
    } else if (slider->callback == TimelapseSliderDurationCallback) {
      TAVTimelapse_setDurationFromSlider(d, x);
    }
    return;
  }
  if (event->code != TAV_EVENT_KEY_DOWN) return;
  switch (event->key) {
    case kKeyDelete: TAVDocument_request(d, TAV_REQUEST_DELETE_WARNING, &d->deleteFlag); break;
    case kKeyRight: if (d->project) nextFrame(d); break;
    case kKeyLeft: if (d->project) prevFrame(d); break;
    default: break;
  }
}

void TimelapseCameraCallback(TAVView *view, TAVEvent *event) {
  StandardTimelapseViewCallback(view, event);
  if (event->code != TAV_EVENT_DRAW) return;
  TAVDocument *d = event->document;
  if (!d->camera || !d->camera->open) return;
  const float w = view->frame.width, h = view->frame.height;
  // The picture is drawn first, with its bars, because the stamp and the grid have to lie on top
  // of it.
  TAVCamera_drawLivePicture(d, w, h);
  // The stamp goes on the picture, at the corner where the snapshot will carry it.
  const TAVRect picture = TAVCamera_liveRect(d, w, h);
  const auto &t = d->timelapse;
  if (t.addTimeStamp) {
    char stamp[20];
    QTCamera_formatStamp((long)time(nullptr), stamp);
    // Codes 1 to 4 map to the first four colours; 5 and any unexpected code give the last one,
    // blue.
    const int c = t.stampColor >= 1 && t.stampColor <= 4 ? t.stampColor - 1 : 4;
    float x = picture.x + 3, y = picture.y + 3;
    // Starts from the bottom-left corner, which serves for position 2 and for unknown values, and
    // the cases move it. On a picture 320 wide at x 0, the right-hand corners start at 220,
    // leaving 100 units for the text; the top corners leave 14 in height.
    switch (t.stampPos) {
      case 1: x = picture.x + picture.width - 100; break;
      case 3: y = picture.y + picture.height - 14; break;
      case 4: x = picture.x + picture.width - 100, y = picture.y + picture.height - 14; break;
      default: break;
    }
    glDisable(GL_TEXTURE_RECTANGLE);
    glColor4f(kStampColours[c][0], kStampColours[c][1], kStampColours[c][2], 1);
    glPushMatrix();
    glTranslatef(x, y, 0);
    glScalef(0.6f, 0.6f, 1);
    glPrint(d->font, "%s", stamp);
    glPopMatrix();
  }
  // Uses the rectangle found above, so the grid covers the picture and not the bars.
  if (d->playback.gridEnabled) TAVCamera_drawGrid(picture);
  glColor4f(1, 1, 1, 1);
}

void TimelapseIntervalLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "interval:", 0.8f); }
void TimelapseDurationLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "duration:", 0.8f); }

static void value_view(TAVView *view, TAVEvent *event, int units, int value) {
  StandardTimelapseViewCallback(view, event);
  if (event->code != TAV_EVENT_DRAW) return;
  char text[16];
  // Only reads the setting it was handed, so the interval and the duration share this view code
  // and always show the value the setters stored.
  TAVTimelapse_formatValue(units, value, text, sizeof text);
  print_at(event->document, 0, 3, 0.8f, 0, text);
}

void TimelapseIntervalCallback(TAVView *view, TAVEvent *event) {
  const auto &t = event->document->timelapse;
  value_view(view, event, t.intervalUnits, t.intervalValue);
}

void TimelapseDurationCallback(TAVView *view, TAVEvent *event) {
  const auto &t = event->document->timelapse;
  value_view(view, event, t.durationUnits, t.durationValue);
}

// A knob's outline from its five corners, placed at x on the track.
static void draw_knob(const float corners[5][2], float x, int running, const float fill[3]) {
  glDisable(GL_TEXTURE_RECTANGLE);
  // The corners are given around x 0, so one move places the knob's point exactly on the setting.
  glPushMatrix();
  glTranslatef(x, 0, 0);
  // Grey during a run tells the user what the setters enforce: the sliders do not move until it
  // ends.
  if (running) glColor4f(0.5f, 0.5f, 0.5f, 1);
  else glColor4f(fill[0], fill[1], fill[2], 1);
  // Smoothing is on for the filled shape only and goes off again before the outline is drawn.
  glEnable(GL_POLYGON_SMOOTH);
  glBegin(GL_POLYGON);
  for (int i = 0; i < 5; i++) glVertex2f(corners[i][0], corners[i][1]);
  glEnd();
  glDisable(GL_POLYGON_SMOOTH);
  glColor4f(0.2f, 0.2f, 0.2f, 1);
  glBegin(GL_LINE_LOOP);
  for (int i = 0; i < 5; i++) glVertex2f(corners[i][0], corners[i][1]);
  glEnd();
  glPopMatrix();
  glColor4f(1, 1, 1, 1);
}

// Both sliders share this handling; set is the setter that belongs to the slider, and it does the
// range checks and the replanning.
static void slider_view(TAVView *view, TAVEvent *event, const char *help, void (*set)(TAVDocument *, float)) {
  StandardTimelapseViewCallback(view, event);
  help_text(view, event, help);
  TAVDocument *d = event->document;
  if (event->code == TAV_EVENT_MOUSE_DOWN) {
    set(d, event->x);
  } else if (event->code == TAV_EVENT_MOUSE_DRAG && d->rootView && d->rootView->mouseView == view) {
    set(d, event->x);
    // The help's still time is renewed with every drag event, in whole seconds of the document's
    // clock.
    d->contexthelp.stillTime = (int)std::floor(TAVDocument_now());
  }
}

void TimelapseSliderIntervalCallback(TAVView *view, TAVEvent *event) {
  slider_view(view, event, "timelapse interval (how often shots will be taken)", TAVTimelapse_setIntervalFromSlider);
  if (event->code != TAV_EVENT_DRAW) return;
  // The point is at the bottom, at height 0, so this blue knob points down. The red one of the
  // duration has its point at the top, at 15, which keeps the two apart when they share a
  // position.
  static const float kDown[5][2] = {{0, 0}, {-5, 8}, {-5, 15}, {5, 15}, {5, 8}};
  static const float kBlue[3] = {0, 0, 1};
  const auto &t = event->document->timelapse;
  // Drawn from the stored position and not worked back from the value, so the knob stays under the
  // pointer between two steps of the scale.
  draw_knob(kDown, t.intervalX, t.inProgress, kBlue);
}

void TimelapseSliderDurationCallback(TAVView *view, TAVEvent *event) {
  slider_view(view, event, "timelapse duration (time before timelapse will end)", TAVTimelapse_setDurationFromSlider);
  if (event->code != TAV_EVENT_DRAW) return;
  static const float kUp[5][2] = {{0, 15}, {-5, 7}, {-5, 0}, {5, 0}, {5, 7}};
  static const float kRed[3] = {1, 0, 0};
  const auto &t = event->document->timelapse;
  draw_knob(kUp, t.durationX, t.inProgress, kRed);
}

// The scale's captions are drawn a little smaller than the other labels.
static void strip_label(TAVView *view, TAVEvent *event, const char *text) { label(view, event, text, 0.7f); }

void timelapseStrip1SecondLabel(TAVView *view, TAVEvent *event) { strip_label(view, event, "1s"); }
void timelapseStrip30SecondLabel(TAVView *view, TAVEvent *event) { strip_label(view, event, "30s"); }
void timelapseStrip1MinuteLabel(TAVView *view, TAVEvent *event) { strip_label(view, event, "1m"); }
void timelapseStrip30MinuteLabel(TAVView *view, TAVEvent *event) { strip_label(view, event, "30m"); }
void timelapseStrip1HourLabel(TAVView *view, TAVEvent *event) { strip_label(view, event, "1h"); }
void timelapseStrip12HourLabel(TAVView *view, TAVEvent *event) { strip_label(view, event, "12h"); }
void timelapseStrip24HourLabel(TAVView *view, TAVEvent *event) { strip_label(view, event, "24h"); }
// Goes straight to label at full size, since the sign for no end would be hard to read at the
// captions' scale.
void timelapseStripInfinityLabel(TAVView *view, TAVEvent *event) { label(view, event, "\u221e", 1.0f); }

void TimelapseTimeStampLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "time stamp:", 0.8f); }

void TimelapseTimeStampCallback(TAVView *view, TAVEvent *event) {
  StandardTimelapseViewCallback(view, event);
  help_text(view, event, "enable/disable timestamp. will be visible on all images taken in timelapse");
  TAVDocument *d = event->document;
  if (event->code == TAV_EVENT_CLICK) {
    TAVTimelapse_toggleStamp(d);
  } else if (event->code == TAV_EVENT_DRAW && d->timelapse.addTimeStamp) {
    DrawCheckCross();
  }
}

void TimelapseTimeStampPosCallback(TAVView *view, TAVEvent *event) {
  StandardTimelapseViewCallback(view, event);
  help_text(view, event, "click to change which corner the timestamp will appear");
  TAVDocument *d = event->document;
  if (event->code == TAV_EVENT_CLICK) {
    TAVTimelapse_nextStampCorner(d);
    return;
  }
  // The corner box stays empty while the stamp is off.
  if (event->code != TAV_EVENT_DRAW || !d->timelapse.addTimeStamp) return;
  const float w = view->frame.width, h = view->frame.height;
  // One triangle for each position in order 1 to 4, with its right angle in the corner it stands
  // for: the first has it at (11, 3), the bottom right.
  static const float kTriangles[4][3][2] = {
      {{3, 3}, {11, 3}, {11, 11}}, {{3, 3}, {11, 3}, {3, 11}}, {{3, 3}, {11, 11}, {3, 11}}, {{11, 3}, {11, 11}, {3, 11}}};
  // A position outside 1 to 4 shows the bottom-left triangle, the same corner that the preview
  // falls back to.
  const int corner = d->timelapse.stampPos >= 1 && d->timelapse.stampPos <= 4 ? d->timelapse.stampPos - 1 : 1;
  glDisable(GL_TEXTURE_RECTANGLE);
  glColor4f(0, 0, 0, 1);
  // A black square with a white one inside it, a tenth smaller on each side, leaves a black frame
  // that scales with the view.
  glRectf(0, 0, w, h);
  glColor4f(1, 1, 1, 1);
  glRectf(0.1f * w, 0.1f * h, 0.9f * w, 0.9f * h);
  glColor4f(0, 0, 0, 1);
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 3; i++) glVertex2f(kTriangles[corner][i][0], kTriangles[corner][i][1]);
  glEnd();
  glColor4f(1, 1, 1, 1);
}

void TimelapseTimeStampColorCallback(TAVView *view, TAVEvent *event) {
  StandardTimelapseViewCallback(view, event);
  help_text(view, event, "click to change the color of the timestamp");
  TAVDocument *d = event->document;
  const float w = view->frame.width, h = view->frame.height;
  if (event->code == TAV_EVENT_CLICK) {
    // The code is stored from 1 on, while the colour table starts at 0, hence the subtraction
    // wherever a colour is looked up.
    d->timelapse.stampColor = TAVTimelapse_colorAt(event->x, w);
    return;
  }
  if (event->code != TAV_EVENT_DRAW || !d->timelapse.addTimeStamp) return;
  // Five equal strips in the order of the codes. They must match the division in
  // TAVTimelapse_colorAt, or a click would choose a neighbouring colour.
  const float sw = w / 5;
  glDisable(GL_TEXTURE_RECTANGLE);
  for (int k = 0; k < 5; k++) {
    glColor4f(kStampColours[k][0], kStampColours[k][1], kStampColours[k][2], 1);
    glRectf(k * sw, 0, (k + 1) * sw, h);
  }
  const int chosen = d->timelapse.stampColor - 1;
  // No frame is drawn for a code outside 1 to 5. The frame sits one unit inside its strip so its
  // thicker line stays off the neighbours, and the line width goes back to 1 afterwards.
  if (chosen >= 0 && chosen < 5) {
    glColor4f(0.5f, 0.5f, 0.5f, 1);
    glLineWidth(2);
    glBegin(GL_LINE_LOOP);
    glVertex2f(chosen * sw + 1, 1), glVertex2f((chosen + 1) * sw - 1, 1);
    glVertex2f((chosen + 1) * sw - 1, h - 1), glVertex2f(chosen * sw + 1, h - 1);
    glEnd();
    glLineWidth(1);
  }
  glColor4f(1, 1, 1, 1);
}

void TimelapseStartTimeLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "start time:", 0.8f); }

void TimelapseStartTimeCallback(TAVView *view, TAVEvent *event) {
  TAVDocument *d = event->document;
  const auto &t = d->timelapse;
  // While a run is on the button is not a button: no pressed or lit look.
  if (t.inProgress) StandardViewCallback(view, event);
  else StandardTimelapseViewCallback(view, event);
  if (event->code == TAV_EVENT_AWAKE) TAVScreen_setText(&view->title, "Now");
  // The date picker is requested only between runs, so the start time cannot be changed from here
  // while shots are being taken.
  if (event->code == TAV_EVENT_CLICK && !t.inProgress) {
    TAVDocument_request(d, TAV_REQUEST_DATE_PICKER, nullptr);
    return;
  }
  if (event->code != TAV_EVENT_DRAW) return;
  const time_t start = (time_t)t.startTime;
  // A start time that has been reached or passed shows the view's title, "Now"; a later one shows
  // the local time above the date.
  if (start <= (time_t)std::floor(TAVDocument_now())) {
    glDisable(GL_TEXTURE_RECTANGLE);
    glColor4f(0.1f, 0.1f, 0.1f, 1);
    glPrintTitle(d->font, view, 1);
  } else {
    struct tm local;
    localtime_r(&start, &local);
    char clock[48], date[48];
    snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    // The calendar structure counts years from 1900 and months from 0, so both are corrected
    // before printing.
    snprintf(date, sizeof date, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    print_at(d, 6, view->frame.height / 2 + 5, 0.8f, 0, clock);
    print_at(d, 6, 2, 0.8f, 0, date);
  }
  // A translucent grey over the finished drawing dims the button during a run but leaves its text
  // readable.
  if (t.inProgress) {
    glDisable(GL_TEXTURE_RECTANGLE);
    glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
    glRectf(0, 0, view->frame.width, view->frame.height);
  }
  glColor4f(1, 1, 1, 1);
}

void TimelapseCountdownLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "next snap in:", 0.8f); }

// A read-out of the run, written by format, with its help text.
static void run_readout(TAVView *view, TAVEvent *event, const char *help, float grey,
                        void (*format)(const TAVDocument *, char *, size_t)) {
  StandardTimelapseViewCallback(view, event);
  help_text(view, event, help);
  if (event->code != TAV_EVENT_DRAW) return;
  char text[48];
  // The read-out is built anew at every drawing from the document, so it needs no notice when a
  // shot is taken.
  format(event->document, text, sizeof text);
  print_at(event->document, 0, 3, 0.8f, grey, text);
}

void TimelapseCountdownCallback(TAVView *view, TAVEvent *event) {
  run_readout(view, event, "time until next snapshot", 0.1f, TAVTimelapse_formatCountdown);
}

void TimelapseRemainingSnapsLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "snaps taken:", 0.8f); }

void TimelapseRemainingSnapsCallback(TAVView *view, TAVEvent *event) {
  run_readout(view, event, "number of snapshots left", 0, TAVTimelapse_formatShots);
}

void TimelapseStartButtonCallback(TAVView *view, TAVEvent *event) {
  StandardTimelapseViewCallback(view, event);
  help_text(view, event, "start timelapse capture");
  TAVDocument *d = event->document;
  if (event->code == TAV_EVENT_CLICK) {
    TAVTimelapse_startStop(d);
    return;
  }
  if (event->code != TAV_EVENT_DRAW) return;
  uint32_t active = 0;
  // The lit look needs a run in progress as well as a texture that was found and is not zero;
  // otherwise the button keeps its normal picture.
  if (d->timelapse.inProgress && TAVGlobal_interfaceTextures(TAV_ARTWORK_TIMELAPSE, nullptr, &active, nullptr) &&
      active) {
    DrawViewIn(active, view);
    glDisable(GL_TEXTURE_RECTANGLE);
  }
  if (d->preferences.primaryColors) primaryColor(view, 3);
}

// The time-lapse tab: shots on a timer, for a planned duration or without end, with an
// optional date stamp and a start time. The shell's time-lapse timer calls
// TAVDocument_timelapseTick at every firing; the helpers below are what the views use.
#pragma once

#include "document/document.h"

// Unit codes of the interval and the duration.
enum {
  TAV_TIMELAPSE_TENTHS = 1,
  TAV_TIMELAPSE_SECONDS = 2,
  TAV_TIMELAPSE_MINUTES = 3,
  TAV_TIMELAPSE_HOURS = 4,
  TAV_TIMELAPSE_NO_END = 5  // duration only
};

// What a slider position (slider units from its left edge) stands for.
typedef struct TAVTimelapseSetting {
  int use;    // 0: below 10, ignored; 1: units and value hold; 2: beyond the last hour
  int units;  // unit code
  int value;  // in units
} TAVTimelapseSetting;
TAVTimelapseSetting TAVTimelapse_settingAt(float x);

// A value in tenths of a second, counted in whole numbers so that plans come out exact
// (0.3 s into 3 s is 10 shots). 0 for a unit without a length (no end).
long TAVTimelapse_tenths(int units, int value);
// Seconds of a value, from its tenths.
double TAVTimelapse_seconds(int units, int value);
// Shots that fit the duration at the interval (at least 1).
int TAVTimelapse_planShots(int intervalUnits, int intervalValue, int durationUnits, int durationValue);

// Press or drag on a slider at x: sets the knob, unit, value and seconds and re-plans; the
// other knob follows when passed. Nothing while a run is active or for x below 10.
void TAVTimelapse_setIntervalFromSlider(TAVDocument *document, float x);
void TAVTimelapse_setDurationFromSlider(TAVDocument *document, float x);

// The read-outs as the views print them.
void TAVTimelapse_formatValue(int units, int value, char *text, size_t size);      // "05s", "∞"
void TAVTimelapse_formatCountdown(const TAVDocument *document, char *text, size_t size);
void TAVTimelapse_formatShots(const TAVDocument *document, char *text, size_t size);  // "003 / 060"

// The start button: stops a run, or starts one when there is a camera (asks the shell for
// the timer).
void TAVTimelapse_startStop(TAVDocument *document);
// Stamp controls: the on/off box (on selects the bottom-left corner), the corner cycle
// 1 -> 2 -> 3 -> 4 -> 1, and the colour swatch under x in a strip of the given width.
void TAVTimelapse_toggleStamp(TAVDocument *document);
void TAVTimelapse_nextStampCorner(TAVDocument *document);
int TAVTimelapse_colorAt(float x, float width);

// The count-down's tenths of a second as the tab shows them (-1 while no run is on): the
// document's tick redraws when they change.
int TAVTimelapse_countdownTenths(const TAVDocument *document);

// The help line's text while shots are skipped for want of a camera picture.
extern const char *const TAVTimelapse_cameraAwayText;

// One firing of the time-lapse timer: a shot when the camera has a picture, the count, and
// the end of the run once the plan is done.
void TAVDocument_timelapseTick(TAVDocument *document);

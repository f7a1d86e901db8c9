// How the host view turns GDK input into the document's form: normalised points with
// y up, the four modifier bits, one key byte per typed key, and wheel deltas split into
// a sideways scroll and a zoom. Pure functions, so they can be checked without a display.
#pragma once

#include <stdint.h>

#include "gui/view.h"

// Widget coordinates (origin top-left, in widget pixels) to 0..1 with y growing upwards.
TAVPoint TAVView_normalisedPoint(double x, double y, double width, double height);
// GDK modifier state to 1 Shift, 2 Control, 4 Alt, 8 Super; every other bit dropped.
uint8_t TAVView_modifierBits(unsigned gdkState);
// The key byte for a GDK key value: 0..3 for the arrows (up, down, left, right), 13 for
// Return and keypad Enter, 27 for Escape, 127 for Backspace and both Deletes, otherwise the
// key's character when it is Latin-1. Returns 0 and leaves *key alone for keys that type
// nothing (modifier keys alone, function keys) and for characters beyond Latin-1.
int TAVView_keyByte(unsigned keyval, uint8_t *key);

// One wheel event as the document takes it.
typedef struct TAVScroll {
  double horizontal;  // sideways scroll amount
  double vertical;    // zoom amount, already divided by 25
} TAVScroll;
// dx, dy in the convention where positive dy means the wheel turned away from the user
// (content moves down) and positive dx means scrolling towards the left; one notch is 1.
TAVScroll TAVView_scrollAmounts(double dx, double dy);
// GDK's deltas (positive dy = towards the user) converted to the convention above.
void TAVView_fromGdkDeltas(double gdkDx, double gdkDy, double *dx, double *dy);

// Input conversions of the host view (see view_input.h).
#include "shell/view_input.h"

#include <gdk/gdk.h>
#include <math.h>
#include <stdlib.h>

TAVPoint TAVView_normalisedPoint(double x, double y, double width, double height) {
  TAVPoint p;
  p.x = width > 0 ? (float)(x / width) : 0.0f;
  p.y = height > 0 ? (float)(1.0 - y / height) : 0.0f;
  return p;
}

uint8_t TAVView_modifierBits(unsigned gdkState) {
  uint8_t bits = 0;
  if (gdkState & GDK_SHIFT_MASK) bits |= TAV_MODIFIER_SHIFT;
  if (gdkState & GDK_CONTROL_MASK) bits |= TAV_MODIFIER_CONTROL;
  if (gdkState & GDK_MOD1_MASK) bits |= TAV_MODIFIER_OPTION;
  if (gdkState & (GDK_SUPER_MASK | GDK_META_MASK)) bits |= TAV_MODIFIER_COMMAND;
  return bits;
}

int TAVView_keyByte(unsigned keyval, uint8_t *key) {
  switch (keyval) {
    case GDK_KEY_Up: case GDK_KEY_KP_Up: *key = 0; return 1;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: *key = 1; return 1;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: *key = 2; return 1;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: *key = 3; return 1;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_ISO_Enter: *key = 13; return 1;
    case GDK_KEY_Escape: *key = 27; return 1;
    case GDK_KEY_BackSpace: case GDK_KEY_Delete: case GDK_KEY_KP_Delete: *key = 127; return 1;
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: *key = 9; return 1;
    default: break;
  }
  guint32 ch = gdk_keyval_to_unicode(keyval);
  // The document takes Latin-1: a character beyond it is not typed at all rather than turned
  // into another one by its low byte.
  if (ch == 0 || ch > 255) return 0;
  *key = (uint8_t)ch;
  return 1;
}

TAVScroll TAVView_scrollAmounts(double dx, double dy) {
  TAVScroll s;
  long tx = (long)trunc(dx), ty = (long)trunc(dy);
  if (labs(tx) > labs(ty)) {
    s.horizontal = dx * 4;
    s.vertical = 0;
  } else {
    s.horizontal = 0;
    s.vertical = dy / 25;
  }
  return s;
}

void TAVView_fromGdkDeltas(double gdkDx, double gdkDy, double *dx, double *dy) {
  // GDK counts towards the user and to the right as positive; the document's wheel
  // convention is the other way round on both axes.
  *dx = -gdkDx;
  *dy = -gdkDy;
}

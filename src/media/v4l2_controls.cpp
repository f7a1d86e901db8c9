// V4L2 controls as the studio shows them (see v4l2_controls.h). Exposure's automatic modes
// form one switch: on is the camera's own automatic mode (aperture priority on most UVC
// cameras), off is manual.
#include "media/v4l2_controls.h"

#include <errno.h>
#include <linux/videodev2.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>

namespace {

// Translates between the studio's control ids and V4L2 controls, with every request going through
// the device's ioctl function. Listing describes each table entry in turn; setting describes one
// entry afresh, checks the value against the result and writes it. Nothing is cached between
// calls, so ranges and choices are the driver's current ones. An entry that describe rejects is
// both left out of the list and refused by the setter.
struct Mapping {
  int id;         // MEDIA_CONTROL_*
  uint32_t cid;   // the V4L2 control
  uint32_t alt;   // asked when the camera lacks cid (0: none)
};

// MEDIA_v4l2SetControl indexes this table by id, so each entry must stand at the position equal to
// its MEDIA_CONTROL_ value.
const Mapping kMappings[MEDIA_CONTROL_COUNT] = {
    {MEDIA_CONTROL_EXPOSURE_AUTO, V4L2_CID_EXPOSURE_AUTO, 0},
    {MEDIA_CONTROL_EXPOSURE, V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE},
    {MEDIA_CONTROL_WHITE_BALANCE_AUTO, V4L2_CID_AUTO_WHITE_BALANCE, 0},
    {MEDIA_CONTROL_WHITE_BALANCE, V4L2_CID_WHITE_BALANCE_TEMPERATURE, 0},
    {MEDIA_CONTROL_FOCUS_AUTO, V4L2_CID_FOCUS_AUTO, 0},
    {MEDIA_CONTROL_FOCUS, V4L2_CID_FOCUS_ABSOLUTE, 0},
    {MEDIA_CONTROL_GAIN, V4L2_CID_GAIN, 0},
    {MEDIA_CONTROL_BRIGHTNESS, V4L2_CID_BRIGHTNESS, 0},
    {MEDIA_CONTROL_CONTRAST, V4L2_CID_CONTRAST, 0},
    {MEDIA_CONTROL_SATURATION, V4L2_CID_SATURATION, 0},
    {MEDIA_CONTROL_SHARPNESS, V4L2_CID_SHARPNESS, 0},
    {MEDIA_CONTROL_POWER_LINE, V4L2_CID_POWER_LINE_FREQUENCY, 0},
};

// What the driver says of one control.
struct Query {
  // The control that answered, which may be the mapping's alt; later reads and writes must use
  // this one.
  uint32_t cid;
  uint32_t type;  // V4L2_CTRL_TYPE_*
  int64_t minimum, maximum, step, defaultValue;
  uint32_t flags;
};

// Narrows the extended query's 64-bit limits without wrapping: 5000000000 becomes 2147483647.
int clamp_int(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int)v; }

// 1 when the camera has the control; the extended query first, the old one without it.
int query(const MEDIA_V4L2Device *d, uint32_t cid, Query *q) {
  v4l2_query_ext_ctrl ext;
  memset(&ext, 0, sizeof ext);
  ext.id = cid;
  if (d->ioctl(d->context, VIDIOC_QUERY_EXT_CTRL, &ext) == 0) {
    *q = {cid, ext.type, ext.minimum, ext.maximum, (int64_t)ext.step, ext.default_value, ext.flags};
  } else {
    // ENOTTY means the driver does not know the extended request, so the old one is worth trying.
    // Another error is taken as the control being absent.
    if (errno != ENOTTY) return 0;
    v4l2_queryctrl old;
    memset(&old, 0, sizeof old);
    old.id = cid;
    if (d->ioctl(d->context, VIDIOC_QUERYCTRL, &old) != 0) return 0;
    *q = {cid, old.type, old.minimum, old.maximum, old.step, old.default_value, old.flags};
  }
  // Disabled and read-only controls count as absent. Inactive ones pass, and describe reports that
  // state to the caller.
  return (q->flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) ? 0 : 1;
}

int query_mapping(const MEDIA_V4L2Device *d, const Mapping &m, Query *q) {
  // An alt of 0 ends the test without asking the driver. On success q holds whichever control was
  // found.
  return query(d, m.cid, q) || (m.alt && query(d, m.alt, q));
}

// Bits of the menu entries the camera lists (values 0..31).
unsigned menu_entries(const MEDIA_V4L2Device *d, const Query &q) {
  unsigned bits = 0;
  // Stopping at 32 keeps the shift below within the width of bits.
  for (int64_t i = q.minimum; i <= q.maximum && i < 32; ++i) {
    if (i < 0) continue;
    v4l2_querymenu menu;
    memset(&menu, 0, sizeof menu);
    menu.id = q.cid;
    menu.index = (uint32_t)i;
    // Menus may have gaps; the driver refuses a missing index and its bit stays clear. Entries 1
    // and 3 alone give 2 + 8 = 10.
    if (d->ioctl(d->context, VIDIOC_QUERYMENU, &menu) == 0) bits |= 1u << i;
  }
  return bits;
}

// The automatic exposure mode to switch to: the first the camera lists; -1 for none.
int exposure_auto_mode(unsigned entries) {
  // In order of preference: with manual (1) and aperture priority (3) listed, entries is 10 and
  // the result is 3.
  static const int kModes[] = {V4L2_EXPOSURE_APERTURE_PRIORITY, V4L2_EXPOSURE_AUTO, V4L2_EXPOSURE_SHUTTER_PRIORITY};
  for (int mode : kModes)
    if (entries & (1u << mode)) return mode;
  return -1;
}

int read_value(const MEDIA_V4L2Device *d, uint32_t cid, int *value) {
  v4l2_control c;
  memset(&c, 0, sizeof c);
  c.id = cid;
  if (d->ioctl(d->context, VIDIOC_G_CTRL, &c) != 0) return 0;
  *value = c.value;
  return 1;
}

// The control in the studio's terms; 0 when the camera lacks it or it cannot be shown.
int describe(const MEDIA_V4L2Device *d, const Mapping &m, MEDIA_VideoControl *out, Query *q) {
  if (!query_mapping(d, m, q)) return 0;
  memset(out, 0, sizeof *out);
  out->id = m.id;
  out->inactive = (q->flags & V4L2_CTRL_FLAG_INACTIVE) ? 1 : 0;
  int raw = 0;
  // A control whose value cannot be read is dropped, even though the query found it.
  if (!read_value(d, q->cid, &raw)) return 0;
  if (m.id == MEDIA_CONTROL_EXPOSURE_AUTO) {
    const unsigned entries = q->type == V4L2_CTRL_TYPE_MENU ? menu_entries(d, *q) : 0;
    // The switch needs both of its sides: manual for off and some automatic mode for on. A control
    // that is not a menu has no entries and is dropped here too.
    if (!(entries & (1u << V4L2_EXPOSURE_MANUAL)) || exposure_auto_mode(entries) < 0) return 0;
    out->type = MEDIA_CONTROL_SWITCH;
    out->minimum = 0, out->maximum = 1, out->step = 1;
    out->defaultValue = q->defaultValue != V4L2_EXPOSURE_MANUAL;
    // Whichever automatic mode the camera is in, the switch reads as on.
    out->value = raw != V4L2_EXPOSURE_MANUAL;
    return 1;
  }
  if (q->type == V4L2_CTRL_TYPE_MENU) {
    out->type = MEDIA_CONTROL_CHOICE;
    out->choices = menu_entries(d, *q);
    if (!out->choices) return 0;
  } else if (q->type == V4L2_CTRL_TYPE_BOOLEAN) {
    out->type = MEDIA_CONTROL_SWITCH;
  } else if (q->type == V4L2_CTRL_TYPE_INTEGER) {
    out->type = MEDIA_CONTROL_RANGE;
  } else {
    return 0;
  }
  out->minimum = clamp_int(q->minimum);
  out->maximum = clamp_int(q->maximum);
  // The step is kept at 1 or more, whatever the driver reports.
  out->step = q->step > 0 ? clamp_int(q->step) : 1;
  out->defaultValue = clamp_int(q->defaultValue);
  out->value = raw;
  return 1;
}

int sys_ioctl(void *context, unsigned long request, void *arg) {
  // The descriptor travels inside the pointer value itself, so there is nothing to allocate or
  // free.
  const int fd = (int)(intptr_t)context;
  int r;
  do r = ioctl(fd, request, arg);
  while (r == -1 && errno == EINTR);
  return r;
}

}  // namespace

MEDIA_V4L2Device MEDIA_v4l2DeviceForFd(int fd) { return MEDIA_V4L2Device{sys_ioctl, (void *)(intptr_t)fd}; }

int MEDIA_v4l2ListControls(const MEDIA_V4L2Device *device, MEDIA_VideoControl *controls, int max) {
  int count = 0;
  for (const Mapping &m : kMappings) {
    if (count >= max) break;
    Query q;
    // describe fills the next free slot even when it then fails; count stays put, so the following
    // control overwrites the leftovers.
    if (describe(device, m, &controls[count], &q)) ++count;
  }
  return count;
}

int MEDIA_v4l2SetControl(const MEDIA_V4L2Device *device, int id, int value) {
  if (id < 0 || id >= MEDIA_CONTROL_COUNT) return 0;
  const Mapping &m = kMappings[id];
  MEDIA_VideoControl now;
  Query q;
  if (!describe(device, m, &now, &q)) return 0;
  // The range is in the studio's terms, so for the exposure switch it is 0..1 and not the driver's
  // menu indexes.
  if (value < now.minimum || value > now.maximum) return 0;
  int raw = value;
  if (m.id == MEDIA_CONTROL_EXPOSURE_AUTO) {
    // Turns the switch back into a menu entry: 1 becomes, say, aperture priority (3), and 0
    // becomes manual (1).
    raw = value ? exposure_auto_mode(menu_entries(device, q)) : V4L2_EXPOSURE_MANUAL;
  } else if (now.type == MEDIA_CONTROL_CHOICE && !(value < 32 && (now.choices & (1u << value)))) {
    return 0;
  }
  v4l2_control c;
  memset(&c, 0, sizeof c);
  c.id = q.cid;
  c.value = raw;
  return device->ioctl(device->context, VIDIOC_S_CTRL, &c) == 0 ? 1 : 0;
}

int MEDIA_v4l2Identify(const MEDIA_V4L2Device *device, char *card, int cardSize, char *bus, int busSize) {
  v4l2_capability cap;
  memset(&cap, 0, sizeof cap);
  if (device->ioctl(device->context, VIDIOC_QUERYCAP, &cap) != 0) return 0;
  // The precision stops the read at the field's 32 bytes even if no terminator is found there.
  if (card && cardSize > 0) snprintf(card, (size_t)cardSize, "%.32s", (const char *)cap.card);
  if (bus && busSize > 0) snprintf(bus, (size_t)busSize, "%.32s", (const char *)cap.bus_info);
  return 1;
}

// A V4L2 camera's controls in the studio's terms (video_input.h): which of exposure, white
// balance, focus, gain, brightness, contrast, saturation, sharpness and power-line frequency
// the camera lists, their ranges, defaults and values, and setting one. The ioctls go through
// a function of the caller's, so tests can stand in a device.
#pragma once

#include "media/video_input.h"

#ifdef __cplusplus
extern "C" {
#endif

// Behaves like ioctl(2) on the device: 0, or -1 with errno set.
typedef int (*MEDIA_V4L2IoctlFn)(void *context, unsigned long request, void *arg);

typedef struct MEDIA_V4L2Device {
  MEDIA_V4L2IoctlFn ioctl;
  void *context;
} MEDIA_V4L2Device;

// A device over a real descriptor (retrying on EINTR).
MEDIA_V4L2Device MEDIA_v4l2DeviceForFd(int fd);
// The controls the camera lists and can set, in MEDIA_CONTROL_ order; returns how many.
// VIDIOC_QUERY_EXT_CTRL is asked first, VIDIOC_QUERYCTRL when the driver lacks it.
int MEDIA_v4l2ListControls(const MEDIA_V4L2Device *device, MEDIA_VideoControl *controls, int max);
// Sets one control (VIDIOC_S_CTRL). 0 when the camera lacks it, the value is outside its
// range or not among its choices, or the driver refuses it.
int MEDIA_v4l2SetControl(const MEDIA_V4L2Device *device, int id, int value);
// The card name and bus from VIDIOC_QUERYCAP; 1 on success.
int MEDIA_v4l2Identify(const MEDIA_V4L2Device *device, char *card, int cardSize, char *bus, int busSize);

#ifdef __cplusplus
}
#endif

// Video input: the cameras the studio can read, behind one table of functions per kind of
// source (a V4L2 device, the lavfi test pattern, a movie file played in a loop), plus the
// list of capture devices and the choice of the default one. The layer knows nothing of the
// document: the camera object in the core runs the read loop on its own thread.
//
// Frames are 32-bit pixels, bytes A, R, G, B, row 0 at the top, at exactly the size asked for
// at open. A source whose native size has another shape is cropped to that shape about its
// centre before it is scaled, so nothing is stretched.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MEDIA_VideoFrame {
  uint8_t *pixels;  // caller's memory, at least rowBytes * height bytes
  long rowBytes;    // caller's stride, at least 4 * width
  int width;        // must equal the open size
  int height;
} MEDIA_VideoFrame;

// The camera controls the studio offers, each shown only when the camera lists it.
enum {
  MEDIA_CONTROL_EXPOSURE_AUTO,       // switch: 1 the camera exposes by itself
  MEDIA_CONTROL_EXPOSURE,            // range: manual exposure time (the camera's units)
  MEDIA_CONTROL_WHITE_BALANCE_AUTO,  // switch
  MEDIA_CONTROL_WHITE_BALANCE,       // range: colour temperature, kelvin
  MEDIA_CONTROL_FOCUS_AUTO,          // switch
  MEDIA_CONTROL_FOCUS,               // range: focus distance (the camera's units)
  MEDIA_CONTROL_GAIN,                // range
  MEDIA_CONTROL_BRIGHTNESS,          // range
  MEDIA_CONTROL_CONTRAST,            // range
  MEDIA_CONTROL_SATURATION,          // range
  MEDIA_CONTROL_SHARPNESS,           // range
  MEDIA_CONTROL_POWER_LINE,          // choice: MEDIA_POWER_LINE_* values
  MEDIA_CONTROL_COUNT
};
enum { MEDIA_CONTROL_RANGE, MEDIA_CONTROL_SWITCH, MEDIA_CONTROL_CHOICE };
enum { MEDIA_POWER_LINE_OFF = 0, MEDIA_POWER_LINE_50HZ = 1, MEDIA_POWER_LINE_60HZ = 2, MEDIA_POWER_LINE_AUTO = 3 };

typedef struct MEDIA_VideoControl {
  int id;            // MEDIA_CONTROL_*
  int type;          // MEDIA_CONTROL_RANGE, _SWITCH or _CHOICE
  int minimum, maximum, step;
  int defaultValue;  // the camera's own default
  int value;         // as the camera reports it now
  int inactive;      // 1 while the camera ignores it (its automatic switch is on)
  unsigned choices;  // CHOICE: bit v set for each value v the camera lists
} MEDIA_VideoControl;

typedef struct MEDIA_VideoSource {
  const char *name;  // "v4l2", "testsrc", "file"
  // Opens the location (its form is the source's own, see MEDIA_videoSourceFor) for frames of
  // width x height. NULL on failure, with one line on the standard error stream.
  void *(*open)(const char *location, int width, int height);
  // Blocks until the next frame and converts it into frame. 1 for a frame; 0 when the source
  // has ended or failed (a device that was unplugged), or after interrupt. Reader thread only.
  int (*read)(void *handle, MEDIA_VideoFrame *frame);
  // Makes a blocked or later read return 0 promptly. Any thread.
  void (*interrupt)(void *handle);
  // Frees the handle. Not while a read is running on it.
  void (*close)(void *handle);
  // Size the source delivers before conversion (for messages and checks); 0 x 0 if unknown.
  void (*nativeSize)(void *handle, int *width, int *height);
  // Camera controls of an open handle, callable from the main thread while the read loop
  // runs. listControls writes the controls the camera has (at most max, in MEDIA_CONTROL_
  // order) and returns how many; a source without controls lists none.
  int (*listControls)(void *handle, MEDIA_VideoControl *controls, int max);
  // 1 when the camera took the value; 0 when it refused it or has no such control, and the
  // old value stays.
  int (*setControl)(void *handle, int id, int value);
  // Who the camera is, for keeping its settings: its card name and bus (both "" when the
  // source cannot tell). 1 when known.
  int (*identify)(void *handle, char *card, int cardSize, char *bus, int busSize);
} MEDIA_VideoSource;

// The three tables.
const MEDIA_VideoSource *MEDIA_v4l2VideoSource(void);
const MEDIA_VideoSource *MEDIA_testVideoSource(void);
const MEDIA_VideoSource *MEDIA_fileVideoSource(void);

// The source for a location: "testsrc" (options after a colon, "testsrc:size=1280x720:rate=30:frames=10";
// frames ends the pattern after that many frames, as an unplugged device would), "file:/path"
// (a movie in a loop, paced by its own times), or a device node such as "/dev/video0".
// NULL for an empty location. *rest receives the part the source's open takes.
const MEDIA_VideoSource *MEDIA_videoSourceFor(const char *location, const char **rest);

// The frame sizes the camera at location lists, largest first; how many were written (at most
// max). 0 for a source that lists none (a movie file, a device that does not answer).
int MEDIA_videoFrameSizes(const char *location, int *widths, int *heights, int max);

typedef struct MEDIA_VideoDevice {
  char path[64];    // "/dev/video0"
  char name[128];   // the driver's card name, e.g. "Integrated Camera"
} MEDIA_VideoDevice;

// Capture-capable device nodes under folder (normally "/dev"), in node-number order; returns
// how many were written (at most max).
int MEDIA_listVideoDevices(const char *folder, MEDIA_VideoDevice *devices, int max);
// 1 when path is a capture-capable V4L2 node; its card name goes to name (size bytes).
int MEDIA_queryVideoDevice(const char *path, char *name, int size);
// The camera to use: DAX_CAMERA when set, else the first capture device, else "".
void MEDIA_defaultVideoLocation(char *location, int size);

// Watches folder (normally "/dev") for video nodes coming and going, through the GLib main
// loop of the calling thread's default context. fn runs there with the node's path and 1 for
// added, 0 for removed. Returns a watch to pass to MEDIA_unwatchVideoDevices, or NULL.
typedef void (*MEDIA_VideoDeviceChangeFn)(void *user, const char *path, int added);
void *MEDIA_watchVideoDevices(const char *folder, MEDIA_VideoDeviceChangeFn fn, void *user);
void MEDIA_unwatchVideoDevices(void *watch);

#ifdef __cplusplus
}
#endif

// The camera of an open project: reads a video source on its own thread, keeps the newest
// frame, shows it live as a rectangle texture, and writes the current frame as a JPEG with the
// chosen flips and an optional date stamp.
//
// Threads: the read loop hands each frame over under the camera's lock and waits until the
// main thread has uploaded it (QTCamera_service), so a camera is paced by the screen and the
// frame's pixels stay put while they are uploaded. Everything else, GL included, is main
// thread only. The shell calls QTCamera_service whenever the wake function it installed runs.
#pragma once

#include "image/image.h"

struct TAVDocument;

class QTCamera {
public:
  char hFlip;                // mirror left-right at the next save
  char vFlip;                // turn upside down at the next save
  char path[1024];           // file the next save writes
  GWorldPtr currentImage;    // newest frame; NULL after each save until the next frame
  int gltex_enabled;         // 1 once the preview texture exists
  unsigned int gltex;        // the preview texture
  unsigned char *pixmapBaseAddr;  // pixels of the newest frame
  long pixmapRowBytes;       // their stride
  long pixmapDataSize;       // their size in bytes
  int open;                  // 1 while the read loop runs
  int freshImage;            // 1 once a frame reached the texture; 0 after a disconnection
  int videoWidth;            // frame width
  int videoHeight;           // frame height
  char video[1024];          // the device: a V4L2 node, "testsrc[:options]" or "file:path"
  struct QTCameraPlatform *platform;  // the read thread, its lock and the source
};

// Makes a camera on location (NULL: the default camera, DAX_CAMERA or the first capture
// device). Opens the source once to check it; NULL when it cannot be opened. Not started.
QTCamera *QTCamera_init(const char *location);
void QTCamera_Open(QTCamera *camera);     // starts the read loop if it is not running
void QTCamera_Close(QTCamera *camera);    // stops it (returns within a frame's time)
void QTCamera_Destroy(QTCamera *camera);  // stops, deletes the texture, frees the camera
void QTCamera_reset(QTCamera *camera);    // re-attaches the device (after a plug-in)
void QTCamera_disconnected(QTCamera *camera);  // the device went away: refuse snapshots
int QTCamera_isOpen(const QTCamera *camera);   // 1 while the read loop runs
// Switches to another device: stops, takes the new location, starts again if it ran.
void QTCamera_setDevice(QTCamera *camera, const char *location);

// The size frames are delivered at (a source of another size is cropped to the shape about
// its centre, then scaled). Restarts the read loop if it runs; main thread (the texture goes).
void QTCamera_setFrameSize(QTCamera *camera, int width, int height);

// Main thread: uploads a frame the read loop handed over (making the texture with the first
// one) and notices a source that ended. 1 when a new frame reached the texture.
int QTCamera_service(QTCamera *camera);
// Hands a frame of videoWidth x videoHeight over as the newest one (the camera takes the
// buffer); the read thread does this for every frame it reads. 0 when the camera is stopping
// or the size is wrong (the buffer is still taken).
int QTCamera_deliverFrame(QTCamera *camera, GWorldPtr frame);
// The function the read thread calls after handing over a frame, to get the main thread to
// call QTCamera_service soon. Process-wide; NULL (the default) leaves it to polling.
void QTCamera_setWake(void (*wake)(void));

void QTCamera_glBeginTexture(QTCamera *camera);  // binds the preview texture if it exists
void QTCamera_glEndTexture(QTCamera *camera);

// Stores the path and the flips for the next save; writes nothing.
void QTCamera_Snapshot(QTCamera *camera, const char *path, int hFlipped, int vFlipped);
// Writes the newest frame to path with the flips and, when asked, the date stamp at the
// position and colour codes. 1 when the file was written; 0 when there was no new frame
// since the last save (nothing is written); -1 when the write failed (nothing is left behind,
// and errno says why).
int QTCamera_saveImage(QTCamera *camera, int addTimeStamp, int stampPos, int stampColor);
// Draws text into the buffer (in place) at the corner of the position code in the colour of
// the colour code, blended by the glyphs' coverage. 1 on success, 0 without the font.
int QTCamera_addText(QTCamera *camera, GWorldPtr image, const char *text, int pos, int color);
// The stamp's text for a time: "yyyy-MM-dd HH:mm:ss" in local time (buffer of 20 bytes).
void QTCamera_formatStamp(long seconds, char text[20]);
// Pause taken inside each save before the stamp, in seconds (0.1 unless changed; tests and
// benchmarks set 0).
void QTCamera_setSavePause(double seconds);
double QTCamera_savePause(void);

// The source of a running camera and its open handle (for the camera controls); NULL while
// the read loop does not run.
const struct MEDIA_VideoSource *QTCamera_runningSource(QTCamera *camera, void **handle);
// Copies the newest frame, scaled to width x height (nearest pixel), into argb (bytes A, R,
// G, B; rows of stride bytes), under the camera's lock. 0 when there is no frame.
int QTCamera_copyFrame(QTCamera *camera, unsigned char *argb, long stride, int width, int height);

// The project layer's camera factory (TAVProject_setCameraFactory): the default camera, not
// started (the project sets it to its frame size, then opens it); fills the size it was made
// at. NULL without a camera.
QTCamera *QTCamera_factory(struct TAVDocument *document, int *width, int *height);

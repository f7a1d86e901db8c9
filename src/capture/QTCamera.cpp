// The camera object: the read thread over a video source, the hand-over of each frame to the
// main thread for the texture upload, and the snapshot writer with flips and date stamp.
#define GL_GLEXT_PROTOTYPES
#include "capture/QTCamera.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/camera_controls.h"
#include "media/text_mask.h"
#include "media/video_input.h"
#include "settings/SUtility.h"

struct QTCameraPlatform {
  const MEDIA_VideoSource *source = nullptr;
  void *handle = nullptr;              // open source while the read loop runs
  std::thread reader;
  std::mutex lock;                     // the camera's lock: frames, hand-over, spare buffers
  std::condition_variable uploaded;    // the main thread took the pending frame, or stop
  bool pending = false;                // a frame waits for its upload
  bool stopping = false;
  std::atomic<bool> ended{false};      // the source stopped delivering (unplugged)
  std::vector<GWorldPtr> spare;        // frame buffers to reuse
};

static void (*g_wake)(void) = nullptr;
static double g_savePause = 0.1;

void QTCamera_setWake(void (*wake)(void)) { g_wake = wake; }
void QTCamera_setSavePause(double seconds) { g_savePause = seconds < 0 ? 0 : seconds; }
double QTCamera_savePause(void) { return g_savePause; }

static GWorldPtr take_buffer(QTCamera *c) {
  QTCameraPlatform *p = c->platform;
  {
    std::lock_guard<std::mutex> hold(p->lock);
    if (!p->spare.empty()) {
      GWorldPtr g = p->spare.back();
      p->spare.pop_back();
      return g;
    }
  }
  GWorldPtr g = nullptr;
  TAV_createGWorldWithSize(&g, c->videoWidth, c->videoHeight);
  return g;
}

static void give_back(QTCameraPlatform *p, GWorldPtr g) {
  if (!g) return;
  std::lock_guard<std::mutex> hold(p->lock);
  p->spare.push_back(g);
}

int QTCamera_deliverFrame(QTCamera *c, GWorldPtr g) {
  QTCameraPlatform *p = c->platform;
  std::unique_lock<std::mutex> hold(p->lock);
  if (p->stopping || !g || TAV_getGWorldWidth(g) != c->videoWidth || TAV_getGWorldHeight(g) != c->videoHeight) {
    if (g) p->spare.push_back(g);
    return 0;
  }
  GWorldPtr previous = c->currentImage;
  c->currentImage = g;
  TAV_lockGWorldPixels(g);
  c->pixmapBaseAddr = TAV_getGWorldBaseAddr(g);
  c->pixmapRowBytes = TAV_getGWorldRowBytes(g);
  c->pixmapDataSize = c->pixmapRowBytes * TAV_getGWorldHeight(g);
  p->pending = true;
  if (previous) {
    TAV_unlockGWorldPixels(previous);
    p->spare.push_back(previous);
  }
  return 1;
}

static void read_loop(QTCamera *c) {
  QTCameraPlatform *p = c->platform;
  for (;;) {
    GWorldPtr g = take_buffer(c);
    if (!g) break;
    MEDIA_VideoFrame f = {TAV_getGWorldBaseAddr(g), TAV_getGWorldRowBytes(g), TAV_getGWorldWidth(g),
                          TAV_getGWorldHeight(g)};
    if (!p->source->read(p->handle, &f)) {
      give_back(p, g);
      std::lock_guard<std::mutex> hold(p->lock);
      if (!p->stopping) p->ended = true;
      break;
    }
    if (!QTCamera_deliverFrame(c, g)) break;
    if (g_wake) g_wake();
    std::unique_lock<std::mutex> hold(p->lock);
    p->uploaded.wait(hold, [p] { return !p->pending || p->stopping; });
    if (p->stopping) break;
  }
  if (p->ended.load() && g_wake) g_wake();
}

QTCamera *QTCamera_init(const char *location) {
  char chosen[1024];
  if (location && *location) snprintf(chosen, sizeof chosen, "%s", location);
  else MEDIA_defaultVideoLocation(chosen, sizeof chosen);
  const char *rest = nullptr;
  const MEDIA_VideoSource *source = MEDIA_videoSourceFor(chosen, &rest);
  if (!source) return nullptr;
  // Opened once here, as the device would be, so a missing camera gives no camera object.
  void *probe = source->open(rest, 640, 480);
  if (!probe) return nullptr;
  source->close(probe);

  QTCamera *c = new QTCamera();
  memset(c, 0, sizeof *c);
  c->videoWidth = 640;
  c->videoHeight = 480;
  snprintf(c->video, sizeof c->video, "%s", chosen);
  c->platform = new QTCameraPlatform();
  c->platform->source = source;
  return c;
}

int QTCamera_isOpen(const QTCamera *camera) { return camera ? camera->open : 0; }

void QTCamera_Open(QTCamera *c) {
  if (!c || c->open) return;
  QTCameraPlatform *p = c->platform;
  const char *rest = nullptr;
  p->source = MEDIA_videoSourceFor(c->video, &rest);
  if (!p->source) return;
  p->handle = p->source->open(rest, c->videoWidth, c->videoHeight);
  if (!p->handle) {
    fprintf(stderr, "camera: cannot start %s\n", c->video);
    return;
  }
  p->stopping = false;
  p->pending = false;
  p->ended = false;
  p->reader = std::thread(read_loop, c);
  c->open = 1;
  // The look the user set for this camera, every time it starts.
  TAVCamera_applyKeptControls(c);
}

const MEDIA_VideoSource *QTCamera_runningSource(QTCamera *c, void **handle) {
  if (!c || !c->open || !c->platform->handle) return nullptr;
  if (handle) *handle = c->platform->handle;
  return c->platform->source;
}

int QTCamera_copyFrame(QTCamera *c, unsigned char *argb, long stride, int width, int height) {
  if (!c || !argb || width <= 0 || height <= 0) return 0;
  std::lock_guard<std::mutex> hold(c->platform->lock);
  if (!c->currentImage || !c->pixmapBaseAddr) return 0;
  const int fw = c->videoWidth, fh = c->videoHeight;
  for (int y = 0; y < height; ++y) {
    const unsigned char *row = c->pixmapBaseAddr + (long)(y * fh / height) * c->pixmapRowBytes;
    unsigned char *out = argb + (long)y * stride;
    for (int x = 0; x < width; ++x) memcpy(out + x * 4, row + (long)(x * fw / width) * 4, 4);
  }
  return 1;
}

void QTCamera_Close(QTCamera *c) {
  if (!c || !c->open) return;
  QTCameraPlatform *p = c->platform;
  {
    std::lock_guard<std::mutex> hold(p->lock);
    p->stopping = true;
    p->pending = false;
  }
  p->uploaded.notify_all();
  p->source->interrupt(p->handle);
  if (p->reader.joinable()) p->reader.join();
  p->source->close(p->handle);
  p->handle = nullptr;
  c->open = 0;
}

void QTCamera_disconnected(QTCamera *c) {
  if (c) c->freshImage = 0;
}

void QTCamera_reset(QTCamera *c) {
  if (!c) return;
  const char *rest = nullptr;
  const MEDIA_VideoSource *source = MEDIA_videoSourceFor(c->video, &rest);
  // Only a device that answers is re-attached; otherwise the camera stays stopped.
  bool connected = source && (source != MEDIA_v4l2VideoSource() || MEDIA_queryVideoDevice(rest, nullptr, 0));
  QTCamera_Close(c);
  if (connected) QTCamera_Open(c);
}

void QTCamera_setDevice(QTCamera *c, const char *location) {
  if (!c || !location) return;
  int wasOpen = c->open;
  QTCamera_Close(c);
  snprintf(c->video, sizeof c->video, "%s", location);
  if (wasOpen) QTCamera_Open(c);
}

void QTCamera_setFrameSize(QTCamera *c, int width, int height) {
  if (!c || width < 2 || height < 2 || (width == c->videoWidth && height == c->videoHeight)) return;
  int wasOpen = c->open;
  QTCamera_Close(c);
  // Buffers and the texture of the old size go; the next frame makes them anew.
  QTCameraPlatform *p = c->platform;
  if (c->currentImage) {
    TAV_unlockGWorldPixels(c->currentImage);
    TAV_deleteGWorld(&c->currentImage);
  }
  c->pixmapBaseAddr = nullptr;
  for (GWorldPtr g : p->spare) TAV_deleteGWorld(&g);
  p->spare.clear();
  if (c->gltex_enabled) TAV_glDeleteTexture(c->gltex);
  c->gltex_enabled = 0;
  c->gltex = 0;
  c->freshImage = 0;
  c->videoWidth = width;
  c->videoHeight = height;
  if (wasOpen) QTCamera_Open(c);
}

static void init_gl(QTCamera *c) {
  TAV_glCreateTextureFromPixmap(&c->gltex, c->pixmapBaseAddr, GL_UNSIGNED_INT_8_8_8_8,
                                c->pixmapDataSize, c->pixmapRowBytes, c->videoWidth, c->videoHeight);
  c->gltex_enabled = c->gltex ? 1 : 0;
  // Only the camera's own view shows it: a new picture redraws that view alone.
  TAV_glMarkTextureLive(c->gltex);
}

// Caller holds the lock and has a pending frame.
static void upload_pending(QTCamera *c) {
  QTCameraPlatform *p = c->platform;
  if (!c->gltex_enabled) init_gl(c);
  else
    TAV_glUpdateTextureFromPixmap(c->gltex, c->pixmapBaseAddr, GL_UNSIGNED_INT_8_8_8_8,
                                  c->pixmapRowBytes, 0, 0, c->videoWidth, c->videoHeight);
  c->freshImage = 1;
  p->pending = false;
}

int QTCamera_service(QTCamera *c) {
  if (!c) return 0;
  QTCameraPlatform *p = c->platform;
  int shown = 0;
  {
    std::lock_guard<std::mutex> hold(p->lock);
    if (p->pending && c->currentImage) {
      upload_pending(c);
      shown = 1;
    }
  }
  if (shown) p->uploaded.notify_all();
  if (p->ended.exchange(false)) {
    fprintf(stderr, "camera: %s stopped delivering frames\n", c->video);
    QTCamera_disconnected(c);
  }
  return shown;
}

void QTCamera_Destroy(QTCamera *c) {
  if (!c) return;
  QTCamera_Close(c);
  if (c->gltex_enabled) TAV_glDeleteTexture(c->gltex);
  QTCameraPlatform *p = c->platform;
  if (c->currentImage) {
    TAV_unlockGWorldPixels(c->currentImage);
    TAV_deleteGWorld(&c->currentImage);
  }
  for (GWorldPtr g : p->spare) TAV_deleteGWorld(&g);
  delete p;
  delete c;
}

void QTCamera_glBeginTexture(QTCamera *c) {
  if (!c || !c->gltex_enabled) return;
  glEnable(GL_TEXTURE_RECTANGLE);
  glBindTexture(GL_TEXTURE_RECTANGLE, c->gltex);
}

void QTCamera_glEndTexture(QTCamera *c) {
  if (!c || !c->gltex_enabled) return;
  glDisable(GL_TEXTURE_RECTANGLE);
}

void QTCamera_Snapshot(QTCamera *c, const char *path, int hFlipped, int vFlipped) {
  if (!c) return;
  snprintf(c->path, sizeof c->path, "%s", path ? path : "");
  c->hFlip = hFlipped ? 1 : 0;
  c->vFlip = vFlipped ? 1 : 0;
}

void QTCamera_formatStamp(long seconds, char text[20]) {
  time_t t = (time_t)seconds;
  struct tm local;
  localtime_r(&t, &local);
  strftime(text, 20, "%Y-%m-%d %H:%M:%S", &local);
}

int QTCamera_addText(QTCamera *c, GWorldPtr image, const char *text, int pos, int color) {
  if (!c || !image || !text) return 0;
  char font[1024];
  TAV_resourceFilePath("arialbd.ttf", font);
  // Laid out for a 480-line picture; a taller one gets it in proportion, so the stamp keeps
  // its share of the frame.
  const double k = c->videoHeight > 480 ? c->videoHeight / 480.0 : 1.0;
  const double size = 18 * k;
  double tw = MEDIA_textWidth(font, size, text);
  if (tw < 0) return 0;
  double x, y;
  switch (pos) {
    case 1: x = c->videoWidth - 40 * k - tw; y = 6 * k; break;
    case 4: x = c->videoWidth - 40 * k - tw; y = c->videoHeight - 20 * k; break;
    case 3: x = 4 * k; y = c->videoHeight - 20 * k; break;
    default: x = 4 * k; y = 6 * k; break;
  }
  uint8_t r = 0, g = 0, b = 0;
  switch (color) {
    case 1: break;
    case 2: r = g = b = 255; break;
    case 3: r = 255; break;
    case 4: g = 255; break;
    default: b = 255; break;
  }
  int w = TAV_getGWorldWidth(image), h = TAV_getGWorldHeight(image);
  std::vector<uint8_t> mask((size_t)w * h);
  if (!MEDIA_drawTextMask(font, size, text, x, y, mask.data(), w, h, w)) return 0;
  long rb = TAV_getGWorldRowBytes(image);
  uint8_t *base = TAV_getGWorldBaseAddr(image);
  for (int yy = 0; yy < h; yy++) {
    const uint8_t *m = mask.data() + (size_t)yy * w;
    uint8_t *px = base + yy * rb;
    for (int xx = 0; xx < w; xx++, px += 4) {
      unsigned a = m[xx];
      if (!a) continue;
      // White in the mask takes the colour, black keeps the camera, grey mixes the two.
      px[1] = (uint8_t)((r * a + px[1] * (255 - a) + 127) / 255);
      px[2] = (uint8_t)((g * a + px[2] * (255 - a) + 127) / 255);
      px[3] = (uint8_t)((b * a + px[3] * (255 - a) + 127) / 255);
    }
  }
  return 1;
}

int QTCamera_saveImage(QTCamera *c, int addTimeStamp, int stampPos, int stampColor) {
  if (!c) return 0;
  QTCameraPlatform *p = c->platform;
  GWorldPtr image = nullptr;
  bool notify = false;
  {
    // Only the hand-over is under the lock: the read loop keeps going while the file is
    // written, into another buffer.
    std::lock_guard<std::mutex> hold(p->lock);
    if (p->pending && c->currentImage) {
      upload_pending(c);
      notify = true;
    }
    image = c->currentImage;
    c->currentImage = nullptr;
    c->pixmapBaseAddr = nullptr;
  }
  if (notify) p->uploaded.notify_all();
  if (!image) return 0;
  TAV_unlockGWorldPixels(image);
  TAV_reflectPixels(TAV_getGWorldBaseAddr(image), TAV_getGWorldRowBytes(image), TAV_getGWorldWidth(image),
                    TAV_getGWorldHeight(image), c->hFlip, c->vFlip);
  if (g_savePause > 0) std::this_thread::sleep_for(std::chrono::duration<double>(g_savePause));
  if (addTimeStamp) {
    char stamp[20];
    QTCamera_formatStamp((long)time(nullptr), stamp);
    QTCamera_addText(c, image, stamp, stampPos, stampColor);
  }
  // The file is whole and in place on return; its wait for the disk runs in the background so
  // the live picture keeps coming while a busy disk catches up.
  int written = TAV_saveGWorldToNewFile(&image, c->path) == 0;
  const int error = errno;
  if (!written) fprintf(stderr, "camera: cannot write %s: %s\n", c->path, strerror(error));
  give_back(p, image);
  errno = error;
  return written ? 1 : -1;
}

QTCamera *QTCamera_factory(TAVDocument *document, int *width, int *height) {
  (void)document;
  QTCamera *c = QTCamera_init(nullptr);
  if (!c) return nullptr;
  if (width) *width = c->videoWidth;
  if (height) *height = c->videoHeight;
  return c;
}

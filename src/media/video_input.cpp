// The video sources' shared FFmpeg pipeline, the choice of a source for a location, the
// list of capture devices and the watch on /dev.
#include "media/video_input_internal.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/imgutils.h>
}

#include "media/media_log.h"
#include "media/video_eq.h"

// Decodes the best video stream of an FFmpeg input and delivers pictures cropped and scaled to
// ARGB at the size asked for; further down, it picks a source for a location and lists and watches
// videoN nodes. ffvideo_read runs the steps in order on state held in the FFVideoInput.
// ffvideo_interrupt sets its stop flag, which this callback, the decode loop and the pacing sleep
// all check, so a blocked read can end. Reads must be over before ffvideo_close, which frees what
// they use.
static int interrupt_cb(void *opaque) { return ((FFVideoInput *)opaque)->stop.load() ? 1 : 0; }

// The steady clock, so a change of the system time cannot stall or rush the pacing.
static int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Finds the largest centred part of a w x h picture with the output's shape. The shapes are
// compared by cross products, in 64 bits so they do not overflow. For 1920x1080 to 640x480, a is
// 921600 and b is 691200, so the width is trimmed to 1080 * 640 / 480 = 1440 and x is 240.
void ffvideo_cropRect(int w, int h, int outW, int outH, int *x, int *y, int *cw, int *ch) {
  int64_t a = (int64_t)w * outH, b = (int64_t)h * outW;
  int nw = w, nh = h;
  if (a > b) nw = (int)((int64_t)h * outW / outH);       // too wide: trim the sides
  else if (a < b) nh = (int)((int64_t)w * outH / outW);  // too tall: trim top and bottom
  // Sizes and offsets are rounded down to even numbers, since formats such as 4:2:0 share one
  // chroma sample between two pixels each way.
  nw &= ~1;
  nh &= ~1;
  // Extreme shapes could round to nothing; keep two pixels, or one where the source has only one.
  if (nw < 2) nw = std::min(w, 2);
  if (nh < 2) nh = std::min(h, 2);
  *x = ((w - nw) / 2) & ~1;
  *y = ((h - nh) / 2) & ~1;
  *cw = nw;
  *ch = nh;
}

FFVideoInput *ffvideo_open(const char *url, const char *inputFormat, AVDictionary **options,
                           int width, int height, const char *what, bool probe) {
  MEDIA_ensureLogging();
  static bool registered = false;
  if (!registered) {
    // The lavfi and video4linux2 inputs belong to libavdevice, and av_find_input_format finds them
    // by name only after this.
    avdevice_register_all();
    registered = true;
  }
  if (width <= 0 || height <= 0) return nullptr;
  FFVideoInput *in = new FFVideoInput();
  in->width = width;
  in->height = height;
  const AVInputFormat *fmt = nullptr;
  if (inputFormat) {
    fmt = av_find_input_format(inputFormat);
    if (!fmt) {
      fprintf(stderr, "video: no input format %s\n", inputFormat);
      delete in;
      return nullptr;
    }
  }
  // Allocated here and not by avformat_open_input, so that the interrupt callback is already in
  // place while the opening itself may block.
  in->format = avformat_alloc_context();
  in->format->interrupt_callback.callback = interrupt_cb;
  in->format->interrupt_callback.opaque = in;
  const AVCodec *decoder = nullptr;
  if (avformat_open_input(&in->format, url, fmt, options) < 0) {
    in->format = nullptr;  // freed by avformat_open_input on failure
    goto fail;
  }
  // Probing reads ahead in the input to learn its streams. Without it the parameters are those
  // known from opening.
  if (probe && avformat_find_stream_info(in->format, nullptr) < 0) goto fail;
  in->stream = av_find_best_stream(in->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (in->stream < 0 || !decoder) goto fail;
  in->codec = avcodec_alloc_context3(decoder);
  if (!in->codec) goto fail;
  avcodec_parameters_to_context(in->codec, in->format->streams[in->stream]->codecpar);
  in->codec->thread_count = 1;  // frames are small; one decoder thread keeps latency low
  if (avcodec_open2(in->codec, decoder, nullptr) < 0) goto fail;
  in->frame = av_frame_alloc();
  in->packet = av_packet_alloc();
  return in;
fail:
  fprintf(stderr, "video: cannot open %s\n", what);
  // Copes with a half-built input, since each member is either set or still empty at this point.
  ffvideo_close(in);
  return nullptr;
}

// Decodes the next picture into in->frame; 1 on success.
static int next_picture(FFVideoInput *in) {
  // The decoder is asked for a picture before it is fed, because one packet may yield several
  // pictures or none. EAGAIN means it wants another packet.
  for (;;) {
    if (in->stop.load()) return 0;
    int r = avcodec_receive_frame(in->codec, in->frame);
    if (r == 0) return 1;
    if (r == AVERROR_EOF) {
      if (!in->loop) return 0;
      // The end of a movie used as a camera: start the next pass where this one ended.
      in->passOffset += in->lastTime + 0.04;
      // If the last frame was at 9.96 s, passOffset grows by 10.0 and the new pass counts from 0
      // again.
      in->lastTime = 0;
      // A drained decoder takes no more packets until it is flushed.
      avcodec_flush_buffers(in->codec);
      if (av_seek_frame(in->format, in->stream, 0, AVSEEK_FLAG_BACKWARD) < 0) return 0;
      in->draining = false;
      continue;
    }
    if (r != AVERROR(EAGAIN)) return 0;
    // While draining there is nothing left to feed, so going on would loop without progress.
    if (in->draining) return 0;
    r = av_read_frame(in->format, in->packet);
    if (r < 0) {
      if (in->stop.load()) return 0;
      if (r == AVERROR_EOF && in->loop) {
        avcodec_send_packet(in->codec, nullptr);  // drain, then the EOF above loops
        in->draining = true;
        continue;
      }
      return 0;  // a device that went away, or a broken file
    }
    // Packets of other streams, such as sound, are dropped. The packet is reused, so it is
    // released after each read either way.
    if (in->packet->stream_index == in->stream) avcodec_send_packet(in->codec, in->packet);
    av_packet_unref(in->packet);
  }
}

// Sleeps until the frame's time comes (movie files), a little at a time so a stop is prompt.
static void pace_frame(FFVideoInput *in) {
  AVStream *st = in->format->streams[in->stream];
  int64_t ts = in->frame->best_effort_timestamp;
  double t = ts == AV_NOPTS_VALUE ? in->lastTime + 0.04 : ts * av_q2d(st->time_base);
  if (st->start_time != AV_NOPTS_VALUE) t -= st->start_time * av_q2d(st->time_base);
  if (t < 0) t = 0;
  in->lastTime = t;
  // The clock starts at the first frame and not at the opening, so time spent opening does not
  // make early frames late. Each due time is counted from this one start, so oversleeping does not
  // add up.
  if (in->paceStartUs < 0) in->paceStartUs = now_us();
  int64_t due = in->paceStartUs + (int64_t)((in->passOffset + t) * 1e6);
  for (;;) {
    int64_t wait = due - now_us();
    if (wait <= 0 || in->stop.load()) return;
    // A wait of 50 ms is slept as 20, 20 and 10, with stop checked before each.
    std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(wait, 20000)));
  }
}

int ffvideo_read(FFVideoInput *in, MEDIA_VideoFrame *out) {
  // The caller's buffer must have exactly the size given to ffvideo_open; nothing is adapted here.
  if (!in || !out || !out->pixels || out->width != in->width || out->height != in->height) return 0;
  // Only 0 ends the source; a negative count means no limit and is never counted down.
  if (in->framesLeft == 0) return 0;
  if (!next_picture(in)) return 0;
  if (in->pace) pace_frame(in);
  AVFrame *f = in->frame;
  // The result is ignored on purpose of continuity: when the filter fails the frame is unchanged
  // and goes out unfiltered.
  if (in->eq) video_eq_apply(in->eq, f);
  int x, y, cw, ch;
  ffvideo_cropRect(f->width, f->height, in->width, in->height, &x, &y, &cw, &ch);
  f->crop_left = x;
  f->crop_top = y;
  f->crop_right = f->width - cw - x;
  // The crop fields are amounts cut from each side: 1920 wide with x 240 and cw 1440 leaves 240
  // for the right.
  f->crop_bottom = f->height - ch - y;
  // Moves the data pointers and shrinks the frame's size without copying pixels. UNALIGNED keeps
  // the exact left offset, which would otherwise be rounded for alignment.
  if (av_frame_apply_cropping(f, AV_FRAME_CROP_UNALIGNED) < 0) {
    av_frame_unref(f);
    return 0;
  }
  // Returns the same scaler while the sizes and format stay the same, and replaces it when they
  // change, as a source may do midway.
  in->scaler = sws_getCachedContext(in->scaler, f->width, f->height, (AVPixelFormat)f->format,
                                    in->width, in->height, AV_PIX_FMT_ARGB, SWS_BILINEAR,
                                    nullptr, nullptr, nullptr);
  if (!in->scaler) {
    av_frame_unref(f);
    return 0;
  }
  uint8_t *dst[4] = {out->pixels, nullptr, nullptr, nullptr};
  int dstStride[4] = {(int)out->rowBytes, 0, 0, 0};
  sws_scale(in->scaler, f->data, f->linesize, 0, f->height, dst, dstStride);
  av_frame_unref(f);
  // Counted only once a picture was delivered, so failed reads do not use up the limit.
  if (in->framesLeft > 0) in->framesLeft--;
  return 1;
}

void ffvideo_interrupt(FFVideoInput *in) {
  if (in) in->stop.store(true);
}

// The decoder's size before any cropping, or 0 x 0 without an open codec.
void ffvideo_nativeSize(FFVideoInput *in, int *width, int *height) {
  *width = in && in->codec ? in->codec->width : 0;
  *height = in && in->codec ? in->codec->height : 0;
}

void ffvideo_close(FFVideoInput *in) {
  if (!in) return;
  sws_freeContext(in->scaler);
  av_frame_free(&in->frame);
  av_packet_free(&in->packet);
  avcodec_free_context(&in->codec);
  // Controls and filter are optional: controlFd is below 0 without a descriptor, and video_eq_free
  // accepts null.
  if (in->format) avformat_close_input(&in->format);
  if (in->controlFd >= 0) close(in->controlFd);
  video_eq_free(in->eq);
  delete in;
}

// rest points into location, so it lives only as long as that string. "testsrc:rate=15" gives the
// test source with "rate=15", while "testsrc9" matches no prefix and goes to the V4L2 source as a
// path.
const MEDIA_VideoSource *MEDIA_videoSourceFor(const char *location, const char **rest) {
  if (!location || !*location) return nullptr;
  if (!strncmp(location, "testsrc", 7) && (location[7] == 0 || location[7] == ':')) {
    if (rest) *rest = location[7] ? location + 8 : "";
    return MEDIA_testVideoSource();
  }
  if (!strncmp(location, "file:", 5)) {
    if (rest) *rest = location + 5;
    return MEDIA_fileVideoSource();
  }
  if (rest) *rest = location;
  return MEDIA_v4l2VideoSource();
}

int MEDIA_videoFrameSizes(const char *location, int *widths, int *heights, int max) {
  const char *rest = nullptr;
  const MEDIA_VideoSource *source = MEDIA_videoSourceFor(location, &rest);
  if (!source || !widths || !heights || max <= 0) return 0;
  int n = 0;
  // Each source has one static table, so comparing pointers tells which it is. A file source
  // matches neither branch and yields 0 sizes.
  if (source == MEDIA_testVideoSource()) {
    // The pattern is made at whatever size is asked for; these are the ones it offers.
    static const int kPattern[][2] = {{1920, 1080}, {1280, 720}, {640, 480}};
    for (const auto &s : kPattern)
      if (n < max) widths[n] = s[0], heights[n] = s[1], n++;
  } else if (source == MEDIA_v4l2VideoSource()) {
    n = v4l2_frameSizes(rest, widths, heights, max);
  }
  // Largest first.
  for (int i = 1; i < n; i++)
    for (int j = i; j > 0 && (long)widths[j] * heights[j] > (long)widths[j - 1] * heights[j - 1]; j--) {
      // The two arrays are parallel, so both must swap together.
      std::swap(widths[j], widths[j - 1]);
      std::swap(heights[j], heights[j - 1]);
    }
  return n;
}

int MEDIA_queryVideoDevice(const char *path, char *name, int size) {
  int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  v4l2_capability cap;
  memset(&cap, 0, sizeof cap);
  int ok = 0;
  if (ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
    // A node's own capabilities, not the whole device's: metadata nodes share the card.
    uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    // Nodes that cannot capture fail here, which keeps them out of the device list.
    ok = (caps & V4L2_CAP_VIDEO_CAPTURE) ? 1 : 0;
    if (ok && name && size > 0) snprintf(name, (size_t)size, "%s", (const char *)cap.card);
  }
  close(fd);
  return ok;
}

int MEDIA_listVideoDevices(const char *folder, MEDIA_VideoDevice *devices, int max) {
  std::vector<int> numbers;
  GDir *dir = g_dir_open(folder, 0, nullptr);
  if (!dir) return 0;
  while (const char *entry = g_dir_read_name(dir)) {
    if (strncmp(entry, "video", 5) != 0) continue;
    char *end = nullptr;
    long n = strtol(entry + 5, &end, 10);
    // Digits must follow "video" and run to the end: "video10" gives 10, while "video" and
    // "video0x" are skipped.
    if (end == entry + 5 || *end) continue;
    numbers.push_back((int)n);
  }
  g_dir_close(dir);
  // Sorted as numbers, so video2 comes before video10; the directory gives no useful order.
  std::sort(numbers.begin(), numbers.end());
  int count = 0;
  for (int n : numbers) {
    if (count >= max) break;
    MEDIA_VideoDevice d;
    snprintf(d.path, sizeof d.path, "%s/video%d", folder, n);
    // A node that cannot be opened or cannot capture takes no slot, so max counts usable devices.
    if (!MEDIA_queryVideoDevice(d.path, d.name, sizeof d.name)) continue;
    devices[count++] = d;
  }
  return count;
}

void MEDIA_defaultVideoLocation(char *location, int size) {
  if (size <= 0) return;
  // Stays an empty string when there is neither a setting nor a camera.
  location[0] = 0;
  // The variable wins over detection and is copied unchecked, so it may hold any form
  // MEDIA_videoSourceFor takes.
  const char *env = getenv("DAX_CAMERA");
  if (env && *env) {
    snprintf(location, (size_t)size, "%s", env);
    return;
  }
  MEDIA_VideoDevice d;
  if (MEDIA_listVideoDevices("/dev", &d, 1) == 1) snprintf(location, (size_t)size, "%s", d.path);
}

// Handed to the caller as an opaque pointer, which must go back to MEDIA_unwatchVideoDevices to be
// freed.
struct VideoWatch {
  GFileMonitor *monitor;
  MEDIA_VideoDeviceChangeFn fn;
  void *user;
};

// Reports 1 for a created node and 0 for a deleted one; other events, such as changed attributes,
// are dropped. The path is freed after the callback returns, so fn must copy it to keep it.
static void on_dev_changed(GFileMonitor *, GFile *file, GFile *, GFileMonitorEvent event, gpointer data) {
  VideoWatch *w = (VideoWatch *)data;
  char *name = g_file_get_basename(file);
  bool video = name && !strncmp(name, "video", 5);
  g_free(name);
  if (!video) return;
  int added = -1;
  if (event == G_FILE_MONITOR_EVENT_CREATED) added = 1;
  else if (event == G_FILE_MONITOR_EVENT_DELETED) added = 0;
  if (added < 0) return;
  char *path = g_file_get_path(file);
  if (path) w->fn(w->user, path, added);
  g_free(path);
}

void *MEDIA_watchVideoDevices(const char *folder, MEDIA_VideoDeviceChangeFn fn, void *user) {
  if (!fn) return nullptr;
  GFile *dir = g_file_new_for_path(folder);
  GFileMonitor *monitor = g_file_monitor_directory(dir, G_FILE_MONITOR_NONE, nullptr, nullptr);
  g_object_unref(dir);
  if (!monitor) return nullptr;
  VideoWatch *w = new VideoWatch{monitor, fn, user};
  // GLib delivers the signal from the main context that was the thread's default when the monitor
  // was made, so that context must be running.
  g_signal_connect(monitor, "changed", G_CALLBACK(on_dev_changed), w);
  return w;
}

void MEDIA_unwatchVideoDevices(void *watch) {
  VideoWatch *w = (VideoWatch *)watch;
  if (!w) return;
  g_file_monitor_cancel(w->monitor);
  // The handler holds w as its data, so it is disconnected before w is deleted.
  g_signal_handlers_disconnect_by_data(w->monitor, w);
  g_object_unref(w->monitor);
  delete w;
}

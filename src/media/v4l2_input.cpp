// A V4L2 camera through libavdevice. The device is asked for the size it offers nearest to
// the wanted one (MJPEG first, then YUYV); the shared pipeline crops and scales from there.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/v4l2_controls.h"
#include "media/video_input_internal.h"

// The offered size nearest to width x height for one pixel format; 0 when none is listed.
static int nearest_size(int fd, uint32_t pixfmt, int width, int height, int *bw, int *bh) {
  long best = LONG_MAX;
  v4l2_frmsizeenum fs;
  memset(&fs, 0, sizeof fs);
  fs.pixel_format = pixfmt;
  for (fs.index = 0; ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &fs) == 0; fs.index++) {
    int w, h;
    if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
      w = (int)fs.discrete.width;
      h = (int)fs.discrete.height;
    } else {
      // Stepwise or continuous: the wanted size clamped into the range.
      w = width < (int)fs.stepwise.min_width ? (int)fs.stepwise.min_width
          : width > (int)fs.stepwise.max_width ? (int)fs.stepwise.max_width : width;
      h = height < (int)fs.stepwise.min_height ? (int)fs.stepwise.min_height
          : height > (int)fs.stepwise.max_height ? (int)fs.stepwise.max_height : height;
    }
    // Smaller than wanted costs more than larger: upscaling loses detail.
    long dw = w - width, dh = h - height;
    long cost = (dw < 0 ? -4 * dw : dw) + (dh < 0 ? -4 * dh : dh);
    if (cost < best) best = cost, *bw = w, *bh = h;
    if (fs.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
  }
  return best != LONG_MAX;
}

int v4l2_frameSizes(const char *path, int *widths, int *heights, int max) {
  if (!path || strncmp(path, "/dev/", 5) != 0 || strstr(path, "..") || max <= 0) return 0;
  int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  // The sizes an open would ask for: those of the formats it takes, MJPEG and YUYV.
  static const int kCommon[][2] = {{3840, 2160}, {2560, 1440}, {1920, 1080}, {1600, 1200}, {1280, 960},
                                   {1280, 720}, {1024, 768}, {800, 600}, {640, 480}, {320, 240}};
  int n = 0;
  auto add = [&](int w, int h) {
    for (int i = 0; i < n; i++)
      if (widths[i] == w && heights[i] == h) return;
    if (n < max && w > 0 && h > 0) widths[n] = w, heights[n] = h, n++;
  };
  for (uint32_t pixfmt : {(uint32_t)V4L2_PIX_FMT_MJPEG, (uint32_t)V4L2_PIX_FMT_YUYV}) {
    v4l2_frmsizeenum fs;
    memset(&fs, 0, sizeof fs);
    fs.pixel_format = pixfmt;
    for (fs.index = 0; ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &fs) == 0; fs.index++) {
      if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        add((int)fs.discrete.width, (int)fs.discrete.height);
        continue;
      }
      // A range: the usual sizes that fall inside it.
      for (const auto &c : kCommon)
        if (c[0] >= (int)fs.stepwise.min_width && c[0] <= (int)fs.stepwise.max_width &&
            c[1] >= (int)fs.stepwise.min_height && c[1] <= (int)fs.stepwise.max_height)
          add(c[0], c[1]);
      break;
    }
  }
  close(fd);
  return n;
}

static void *v4l2_open(const char *path, int width, int height) {
  if (!path || strncmp(path, "/dev/", 5) != 0 || strstr(path, "..")) {
    fprintf(stderr, "video: not a device node: %s\n", path ? path : "");
    return nullptr;
  }
  char sizeText[32] = "";
  const char *inputFormat = nullptr;
  int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    int w = 0, h = 0;
    if (nearest_size(fd, V4L2_PIX_FMT_MJPEG, width, height, &w, &h)) inputFormat = "mjpeg";
    else if (nearest_size(fd, V4L2_PIX_FMT_YUYV, width, height, &w, &h)) inputFormat = "yuyv422";
    if (inputFormat) snprintf(sizeText, sizeof sizeText, "%dx%d", w, h);
    close(fd);
  }
  AVDictionary *opts = nullptr;
  if (inputFormat) {
    av_dict_set(&opts, "input_format", inputFormat, 0);
    av_dict_set(&opts, "video_size", sizeText, 0);
  }
  FFVideoInput *in = ffvideo_open(path, "video4linux2", &opts, width, height, path, false);
  av_dict_free(&opts);
  // Controls are set through a descriptor of the studio's own: V4L2 lets any open of the
  // node change them while another streams.
  if (in) in->controlFd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  return in;
}

static int v4l2_list_controls(void *h, MEDIA_VideoControl *controls, int max) {
  FFVideoInput *in = (FFVideoInput *)h;
  if (!in || in->controlFd < 0) return 0;
  const MEDIA_V4L2Device device = MEDIA_v4l2DeviceForFd(in->controlFd);
  return MEDIA_v4l2ListControls(&device, controls, max);
}

static int v4l2_set_control(void *h, int id, int value) {
  FFVideoInput *in = (FFVideoInput *)h;
  if (!in || in->controlFd < 0) return 0;
  const MEDIA_V4L2Device device = MEDIA_v4l2DeviceForFd(in->controlFd);
  return MEDIA_v4l2SetControl(&device, id, value);
}

static int v4l2_identify(void *h, char *card, int cardSize, char *bus, int busSize) {
  FFVideoInput *in = (FFVideoInput *)h;
  if (!in || in->controlFd < 0) return 0;
  const MEDIA_V4L2Device device = MEDIA_v4l2DeviceForFd(in->controlFd);
  return MEDIA_v4l2Identify(&device, card, cardSize, bus, busSize);
}

static int v4l2_read(void *h, MEDIA_VideoFrame *f) { return ffvideo_read((FFVideoInput *)h, f); }
static void v4l2_interrupt(void *h) { ffvideo_interrupt((FFVideoInput *)h); }
static void v4l2_close(void *h) { ffvideo_close((FFVideoInput *)h); }
static void v4l2_size(void *h, int *w, int *ht) { ffvideo_nativeSize((FFVideoInput *)h, w, ht); }

const MEDIA_VideoSource *MEDIA_v4l2VideoSource(void) {
  static const MEDIA_VideoSource table = {"v4l2",           v4l2_open,          v4l2_read,
                                          v4l2_interrupt,   v4l2_close,         v4l2_size,
                                          v4l2_list_controls, v4l2_set_control, v4l2_identify};
  return &table;
}

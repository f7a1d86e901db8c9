// The test-pattern camera: lavfi's testsrc2 moving pattern, paced in real time, for tests,
// demos and machines without a camera. Options: size=WxH (default: the asked size),
// rate=R (default 30), frames=N (the pattern ends after N frames, like a camera unplugged).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/video_input_internal.h"

static void *testsrc_open(const char *options, int width, int height) {
  int sw = width, sh = height, rate = 30;
  long frames = -1;
  std::string opts = options ? options : "";
  size_t at = 0;
  while (at <= opts.size()) {
    size_t end = opts.find(':', at);
    if (end == std::string::npos) end = opts.size();
    std::string item = opts.substr(at, end - at);
    int a, b;
    long n;
    if (sscanf(item.c_str(), "size=%dx%d", &a, &b) == 2 && a > 0 && b > 0 && a <= 7680 && b <= 4320) sw = a, sh = b;
    else if (sscanf(item.c_str(), "rate=%d", &a) == 1 && a > 0 && a <= 240) rate = a;
    else if (sscanf(item.c_str(), "frames=%ld", &n) == 1 && n >= 0) frames = n;
    else if (!item.empty()) fprintf(stderr, "video: test pattern ignores option %s\n", item.c_str());
    at = end + 1;
  }
  // Only numbers reach the filter graph, so no option can change its shape.
  char graph[128];
  snprintf(graph, sizeof graph, "testsrc2=size=%dx%d:rate=%d,realtime", sw, sh, rate);
  FFVideoInput *in = ffvideo_open(graph, "lavfi", nullptr, width, height, "the test pattern", false);
  if (in) in->framesLeft = frames;
  return in;
}

static int testsrc_read(void *h, MEDIA_VideoFrame *f) { return ffvideo_read((FFVideoInput *)h, f); }
static void testsrc_interrupt(void *h) { ffvideo_interrupt((FFVideoInput *)h); }
static void testsrc_close(void *h) { ffvideo_close((FFVideoInput *)h); }
static void testsrc_size(void *h, int *w, int *ht) { ffvideo_nativeSize((FFVideoInput *)h, w, ht); }

const MEDIA_VideoSource *MEDIA_testVideoSource(void) {
  static const MEDIA_VideoSource table = {"testsrc", testsrc_open, testsrc_read, testsrc_interrupt,
                                          testsrc_close, testsrc_size};
  return &table;
}

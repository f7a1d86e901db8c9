// The test-pattern camera: lavfi's testsrc2 moving pattern, paced in real time, for tests,
// demos and machines without a camera. Options: size=WxH (default: the asked size),
// rate=R (default 30), frames=N (the pattern ends after N frames, like a camera unplugged).
// Its controls are brightness, contrast and saturation, through the eq filter.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/video_eq.h"
#include "media/video_input_internal.h"

// Turns the colon-separated options into a size, a rate and a frame limit, builds a lavfi graph
// from those numbers and opens it through the shared FFmpeg pipeline, then attaches a VideoEq. The
// handle behind every void * in the source table is the FFVideoInput made here. The control
// functions work on that VideoEq's atomics, and ffvideo_read applies the values to the next frame.
static void *testsrc_open(const char *options, int width, int height) {
  int sw = width, sh = height, rate = 30;
  long frames = -1;
  std::string opts = options ? options : "";
  size_t at = 0;
  // The <= allows a pass with at equal to the length, which sees an empty item and skips it.
  // "size=640x480:rate=15" is 20 long: its second item ends at 20, so at becomes 21 and the loop
  // stops.
  while (at <= opts.size()) {
    size_t end = opts.find(':', at);
    if (end == std::string::npos) end = opts.size();
    std::string item = opts.substr(at, end - at);
    int a, b;
    long n;
    // A value out of range fails its branch and falls through to the ignored message: after
    // rate=500 the rate is still 30.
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
  if (in) {
    // -1 sets no limit; 0 makes the very first read fail.
    in->framesLeft = frames;
    in->eq = new VideoEq();
  }
  return in;
}

struct EqControl {
  int id;
  int minimum, maximum, defaultValue;
  // A pointer to member, so one table serves both listing and setting.
  std::atomic<int> VideoEq::*value;
};
static const EqControl kEqControls[] = {
    {MEDIA_CONTROL_BRIGHTNESS, -100, 100, 0, &VideoEq::brightness},
    {MEDIA_CONTROL_CONTRAST, 0, 200, 100, &VideoEq::contrast},
    {MEDIA_CONTROL_SATURATION, 0, 300, 100, &VideoEq::saturation},
};

static int testsrc_list_controls(void *h, MEDIA_VideoControl *controls, int max) {
  FFVideoInput *in = (FFVideoInput *)h;
  if (!in || !in->eq) return 0;
  int count = 0;
  for (const EqControl &c : kEqControls) {
    if (count >= max) break;
    MEDIA_VideoControl &out = controls[count++];
    memset(&out, 0, sizeof out);
    out.id = c.id;
    out.type = MEDIA_CONTROL_RANGE;
    out.minimum = c.minimum, out.maximum = c.maximum, out.step = 1;
    out.defaultValue = c.defaultValue;
    out.value = (in->eq->*c.value).load();
  }
  return count;
}

static int testsrc_set_control(void *h, int id, int value) {
  FFVideoInput *in = (FFVideoInput *)h;
  if (!in || !in->eq) return 0;
  for (const EqControl &c : kEqControls) {
    if (c.id != id) continue;
    // Out of range is refused, not clamped, and the old value stays.
    if (value < c.minimum || value > c.maximum) return 0;
    (in->eq->*c.value).store(value);
    // Bumped after the store: the other way round, the reader could build a graph from the old
    // value and record it as current.
    in->eq->generation++;
    return 1;
  }
  return 0;
}

static int testsrc_identify(void *h, char *card, int cardSize, char *bus, int busSize) {
  if (card && cardSize > 0) snprintf(card, (size_t)cardSize, "%s", "Test pattern");
  if (bus && busSize > 0) snprintf(bus, (size_t)busSize, "%s", "lavfi");
  return 1;
}

static int testsrc_read(void *h, MEDIA_VideoFrame *f) { return ffvideo_read((FFVideoInput *)h, f); }
static void testsrc_interrupt(void *h) { ffvideo_interrupt((FFVideoInput *)h); }
static void testsrc_close(void *h) { ffvideo_close((FFVideoInput *)h); }
static void testsrc_size(void *h, int *w, int *ht) { ffvideo_nativeSize((FFVideoInput *)h, w, ht); }

const MEDIA_VideoSource *MEDIA_testVideoSource(void) {
  static const MEDIA_VideoSource table = {"testsrc",           testsrc_open,        testsrc_read,
                                          testsrc_interrupt,   testsrc_close,       testsrc_size,
                                          testsrc_list_controls, testsrc_set_control, testsrc_identify};
  return &table;
}

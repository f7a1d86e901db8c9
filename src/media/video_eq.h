// Brightness, contrast and saturation of a video source, through libavfilter's "eq" filter:
// the test pattern's camera controls. Values are set from any thread and take effect at the
// next frame filtered on the reader thread. Private to src/media.
#pragma once

#include <atomic>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/frame.h>
}

struct VideoEq {
  // The controls' values: brightness -100..100 (default 0), contrast 0..200 (100) and
  // saturation 0..300 (100), hundredths of eq's own brightness, contrast and saturation.
  std::atomic<int> brightness{0}, contrast{100}, saturation{100};
  std::atomic<unsigned> generation{0};   // bumped by every change
  // Reader thread only: the graph for the values of `built` and the frames' shape.
  AVFilterGraph *graph = nullptr;
  AVFilterContext *source = nullptr, *sink = nullptr;
  unsigned built = ~0u;
  int width = 0, height = 0, format = -1;
};

// Filters frame in place; frames pass unchanged while every value is its default. 0 when
// the filter failed (the frame is then left as it came).
int video_eq_apply(VideoEq *eq, AVFrame *frame);
void video_eq_free(VideoEq *eq);

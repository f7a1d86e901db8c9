// The "eq" filter over a source's frames (see video_eq.h). The graph is built again when a
// value or the frames' shape changes; that is rare, so no filter commands are needed.
#include "media/video_eq.h"

#include <cstdio>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

// Passes frames through a graph of buffer, eq and buffersink that is kept in the VideoEq between
// calls. video_eq_apply has build_graph replace it when the generation or the frame's shape
// differs from what was recorded at the last build. The source and sink contexts belong to the
// graph, so they are cleared here along with it.
static void free_graph(VideoEq *eq) {
  avfilter_graph_free(&eq->graph);
  eq->source = eq->sink = nullptr;
}

static int build_graph(VideoEq *eq, const AVFrame *frame, unsigned generation) {
  free_graph(eq);
  eq->graph = avfilter_graph_alloc();
  if (!eq->graph) return 0;
  char args[160];
  snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/30:pixel_aspect=1/1", frame->width,
           frame->height, frame->format);
  char chain[160];
  // Hundredths become eq's own units: a contrast of 150 is written as 1.50.
  snprintf(chain, sizeof chain, "eq=brightness=%.2f:contrast=%.2f:saturation=%.2f", eq->brightness.load() / 100.0,
           eq->contrast.load() / 100.0, eq->saturation.load() / 100.0);
  AVFilterInOut *outputs = avfilter_inout_alloc(), *inputs = avfilter_inout_alloc();
  int ok = outputs && inputs &&
           avfilter_graph_create_filter(&eq->source, avfilter_get_by_name("buffer"), "in", args, nullptr, eq->graph) >= 0 &&
           avfilter_graph_create_filter(&eq->sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, eq->graph) >= 0;
  if (ok) {
    // Named from the outer graph's side: the source's open output feeds the chain's input, and the
    // chain's output feeds the sink's open input.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = eq->source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = eq->sink;
    ok = avfilter_graph_parse_ptr(eq->graph, chain, &inputs, &outputs, nullptr) >= 0 &&
         avfilter_graph_config(eq->graph, nullptr) >= 0;
  }
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (!ok) {
    fprintf(stderr, "video: cannot set up the picture filter\n");
    // Leaves graph null, so the next frame that needs filtering tries to build again.
    free_graph(eq);
    return 0;
  }
  eq->built = generation;
  eq->width = frame->width;
  eq->height = frame->height;
  eq->format = frame->format;
  return 1;
}

int video_eq_apply(VideoEq *eq, AVFrame *frame) {
  if (eq->brightness.load() == 0 && eq->contrast.load() == 100 && eq->saturation.load() == 100) return 1;
  // Read before build_graph loads the values. A change that lands during the build then leaves
  // built behind generation, and the next frame rebuilds.
  const unsigned generation = eq->generation.load();
  if (!eq->graph || eq->built != generation || eq->width != frame->width || eq->height != frame->height ||
      eq->format != frame->format) {
    if (!build_graph(eq, frame, generation)) return 0;
  }
  AVFrame *filtered = av_frame_alloc();
  if (!filtered) return 0;
  // KEEP_REF leaves the caller its own reference, so the picture survives a failure in either
  // call.
  int ok = av_buffersrc_add_frame_flags(eq->source, frame, AV_BUFFERSRC_FLAG_KEEP_REF) >= 0 &&
           av_buffersink_get_frame(eq->sink, filtered) >= 0;
  if (ok) {
    // av_frame_move_ref overwrites its target without releasing it, so the old picture must go
    // first.
    av_frame_unref(frame);
    av_frame_move_ref(frame, filtered);
  }
  av_frame_free(&filtered);
  return ok;
}

void video_eq_free(VideoEq *eq) {
  if (!eq) return;
  free_graph(eq);
  delete eq;
}

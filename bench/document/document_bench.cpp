// The document's two hot paths: drawing a whole screen and the clock tick.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <stdlib.h>

#include "document/document.h"
#include "gui/gui.h"
#include "project/project.h"
#include "support/gl_context.h"
#include "support/test_util.h"

namespace {

// Times a full redraw of a settled screen, a redraw held partway through a flip, and one tick over
// a 600-frame clip. Each benchmark builds its own Studio, whose destructor body tears the document
// down while the GL context and workspace members still exist. The two drawing cases skip when
// there is no GL context.
struct Studio {
  daxtest::GLContext gl;
  daxtest::TempDir workspace;
  TAVDocument *doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
  Studio() {
    TAVDocument_create(doc, workspace.path().c_str(), workspace.path().c_str());
  }
  ~Studio() {
    TAVDocument_destroy(doc);
    free(doc);
  }
  void show(int interface) {
    BeginTransition(interface, doc, TAV_TRANSITION_IMMEDIATE);
    // Steps until TAVDocument_animate returns 0, so callers time a settled screen.
    while (TAVDocument_animate(doc)) {
    }
  }
};

void BM_DrawScreen(benchmark::State &state) {
  Studio studio;
  if (!studio.gl.ok()) {
    state.SkipWithError("no GL context");
    return;
  }
  TAVDocument_draw(studio.doc);
  studio.show((int)state.range(0));
  for (auto _ : state) {
    TAVDocument_draw(studio.doc);
    // Waits for GL to finish, so the rendering counts and not just the queueing of commands.
    glFinish();
  }
}
BENCHMARK(BM_DrawScreen)->Arg(TAV_INTERFACE_SNAPSHOT)->Arg(TAV_INTERFACE_AUDIO)->Arg(TAV_INTERFACE_TIMELAPSE)->Arg(TAV_INTERFACE_MANAGER)->Arg(TAV_INTERFACE_FRAME_EDIT)->Arg(TAV_INTERFACE_SPLASH)
    ->Unit(benchmark::kMicrosecond);

void BM_DrawFlip(benchmark::State &state) {
  Studio studio;
  if (!studio.gl.ok()) {
    state.SkipWithError("no GL context");
    return;
  }
  TAVDocument_draw(studio.doc);
  studio.show(TAV_INTERFACE_SNAPSHOT);
  BeginTransition(TAV_INTERFACE_MANAGER, studio.doc, TAV_TRANSITION_FLIP);
  // The timed loop never calls TAVDocument_animate, so it redraws the flip from this fixed point.
  studio.doc->transition.value = 0.3f;
  for (auto _ : state) {
    TAVDocument_draw(studio.doc);
    glFinish();
  }
}
BENCHMARK(BM_DrawFlip)->Unit(benchmark::kMicrosecond);

void BM_Tick(benchmark::State &state) {
  Studio studio;
  studio.show(TAV_INTERFACE_SNAPSHOT);
  TAVProject project = {};
  TAVClip clip = {};
  project.runtime = clip.runtime = 60000;
  clip.frameCount = 600;
  project.firstClip = project.currentClip = &clip;
  studio.doc->project = &project;
  studio.doc->timelineScale.percentVisible = 0.25f;
  for (auto _ : state) {
    studio.doc->timeline.scrollRight = 1;
    TAVDocument_tick(studio.doc);
    // Goes back to the start past 0.7, so scrolling right keeps room to move however many
    // iterations run.
    if (studio.doc->timelineSlider.position > 0.7f) studio.doc->timelineSlider.position = 0;
  }
  // The project lives on this stack frame, so it is detached before the Studio destructor passes
  // the document to TAVDocument_destroy.
  studio.doc->project = nullptr;
}
BENCHMARK(BM_Tick);

}  // namespace

BENCHMARK_MAIN();
